#pragma once
// A fresh company database for the checks of rule commands, on either back end that runs here:
// embedded Firebird, or the ODBC back end through the SQLite ODBC driver (with the SQL Server
// schema). Both hold the rule tables, the demo rules with the tables they use
// (db/firebird/demo-data.sql), a table Pedido and a few rows to see that no check changes them.
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/driver/SqlExpr.h"

namespace testsupport {

class EmbeddedDatabase;
class SqliteOdbcDatabase;

enum class Backend { FirebirdEmbutido, OdbcSqlite };
std::string NomeBackend(Backend backend);

class BancoVerificacao {
 public:
  explicit BancoVerificacao(Backend backend);
  ~BancoVerificacao();
  BancoVerificacao(const BancoVerificacao&) = delete;
  BancoVerificacao& operator=(const BancoVerificacao&) = delete;

  Backend Tipo() const { return backend_; }
  // The connection the checks run on (open).
  driver::TSQLConnection& Conexao() { return *conexao_; }
  // The database file.
  QString Arquivo() const { return arquivo_; }
  int Exec(const QString& sql);
  // Closes the connection, so that another process may open the file; it opens again on use.
  void Fechar();
  // The rows of a select, each row its values joined with "|".
  QStringList Linhas(const QString& select);

  // The statements that make the demo database's content: its tables, rules and a table Pedido.
  static QStringList Conteudo();

 private:
  Backend backend_;
  std::unique_ptr<EmbeddedDatabase> firebird_;
  std::unique_ptr<SqliteOdbcDatabase> sqlite_;
  QString arquivo_;
  driver::TSQLConnection* conexao_ = nullptr;
};

}  // namespace testsupport
