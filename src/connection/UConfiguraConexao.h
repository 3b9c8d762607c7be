#pragma once
// The driver settings and parameter lines of a direct database connection, made from the values
// of one catalogue row. The only place where the system makes connection settings.
#include <QString>
#include <QStringList>

namespace driver {
class TSQLConnection;
}

namespace connection {

struct TConfiguracaoDriver {
  QString DriverName;
  QString GetDriverFunc;
  QString LibraryName;
  QString VendorLib;
  QStringList Params;
};

// Server type 0 is Microsoft SQL Server; every other value is set up as InterBase.
TConfiguracaoDriver MontaConfiguracao(int tipoServidor, const QString& serverName, const QString& dataBase,
                                      const QString& userName, const QString& password);

// Puts the four driver settings on the connection and replaces its parameter list as a whole.
void AplicaConfiguracao(driver::TSQLConnection& connection, const TConfiguracaoDriver& config);

// Sets `connection` up from the values of a catalogue row and opens it as a test (closing it
// first), then makes the option call. When opening fails, the user sees "Erro na conexão
// DBExpress: " with the driver's message, the connection stays closed and the answer is false.
// Start-up (TDMConexaoRegra::TestaConexao) and the connection form's test both run this.
bool TestarConexao(driver::TSQLConnection& connection, int tipoServidor, const QString& serverName,
                   const QString& dataBase, const QString& userName, const QString& password);

}  // namespace connection
