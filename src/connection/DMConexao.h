#pragma once
// The data module of the rule tool: the database connection of slot 0 and the query on the
// connection catalogue. Creating it runs the connection bootstrap: read the chosen catalogue row,
// decode the stored password when the row says so, set up and test the connection, and record it
// in slot 0 of the connection slot registry.
#include <QObject>
#include <QString>
#include <QStringList>

namespace catalog {
class TADOQuery;
}
namespace driver {
class TSQLConnection;
}

namespace connection {

// The connection name chosen in the chooser; empty at start.
extern QString NomeConexaoSelecionada;

// The catalogue file: beside the executable (a folder install), else in the user's configuration
// folder, else in the machine's (the first that has Zorv2003.mdb; sysutils::FindConfigFile). Its
// connection string.
QString CaminhoCatalogo();
QString StringConexaoCatalogo();
// "Select * From Conexoes" and "Where NomeConexao = '<name>'" (quotes doubled).
QStringList ComandoLocalizaConexao(const QString& nome);

class TDMConexaoRegra : public QObject {
  Q_OBJECT
 public:
  // Runs the bootstrap (DataModuleCreate). Catalogue read errors are not caught and leave the
  // registry without a half-filled slot 0.
  explicit TDMConexaoRegra(QObject* owner);
  ~TDMConexaoRegra() override;

  driver::TSQLConnection* SQLConnection = nullptr;
  catalog::TADOQuery* ADOQueryConexao = nullptr;

  // Configures SQLConnection for the server type, opens it and makes the option call; on failure
  // shows "Erro na conexão DBExpress: " with the driver's message and answers false.
  bool TestaConexao(int tipoServidor, const QString& serverName, const QString& dataBase, const QString& userName,
                    const QString& password);

  // The bootstrap's outcome: connected, or failed (the system is then ending).
  bool Conectado() const { return conectado_; }

 private:
  void DataModuleCreate();
  bool conectado_ = false;
};

// The one instance, owned by the application object.
extern TDMConexaoRegra* DMConexaoRegra;

}  // namespace connection
