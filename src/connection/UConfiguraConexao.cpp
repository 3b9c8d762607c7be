#include "connection/UConfiguraConexao.h"

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Ui.h"

namespace connection {

TConfiguracaoDriver MontaConfiguracao(int tipoServidor, const QString& serverName, const QString& dataBase,
                                      const QString& userName, const QString& password) {
  TConfiguracaoDriver c;
  const bool sqlServer = tipoServidor == 0;
  if (sqlServer) {
    c.DriverName = QStringLiteral("SQLServer");
    c.GetDriverFunc = QStringLiteral("getSQLDriverSQLServer");
    c.LibraryName = QStringLiteral("dbexpsda.dll");
    c.VendorLib = QStringLiteral("sqloledb.dll");
  } else {
    c.DriverName = QStringLiteral("Interbase");
    c.GetDriverFunc = QStringLiteral("getSQLDriverINTERBASE");
    c.LibraryName = QStringLiteral("dbexpint.dll");
    c.VendorLib = QStringLiteral("gds32.dll");
  }
  c.Params << QStringLiteral("User_Name=") + userName;
  const QString senha = sysutils::Trim(password);
  if (!senha.isEmpty()) c.Params << QStringLiteral("Password=") + senha;
  c.Params << QStringLiteral("BlobSize=-1") << QStringLiteral("ErrorResourceFile=") << QStringLiteral("LocaleCode=0000");
  if (sqlServer) {
    c.Params << QStringLiteral("DriverName=SQLServer") << QStringLiteral("HostName=") + serverName
             << QStringLiteral("DataBase=") + dataBase << QStringLiteral("LongStrings=True")
             << QStringLiteral("FetchAll=True") << QStringLiteral("Connection Timeout=15");
  } else {
    c.Params << QStringLiteral("DriverName=Interbase") << QStringLiteral("DataBase=") + serverName + QLatin1Char(':') + dataBase
             << QStringLiteral("RoleName=") << QStringLiteral("ServerCharSet=WIN1252") << QStringLiteral("SQLDialect=3")
             << QStringLiteral("CommitRetain=False") << QStringLiteral("WaitOnLocks=True")
             << QStringLiteral("Interbase TransIsolation=ReadCommited") << QStringLiteral("Trim Char=True");
  }
  return c;
}

void AplicaConfiguracao(driver::TSQLConnection& connection, const TConfiguracaoDriver& config) {
  connection.SetDriverName(config.DriverName);
  connection.SetGetDriverFunc(config.GetDriverFunc);
  connection.SetLibraryName(config.LibraryName);
  connection.SetVendorLib(config.VendorLib);
  connection.Params() = config.Params;
}

bool TestarConexao(driver::TSQLConnection& connection, int tipoServidor, const QString& serverName,
                   const QString& dataBase, const QString& userName, const QString& password) {
  connection.Close();
  AplicaConfiguracao(connection, MontaConfiguracao(tipoServidor, serverName, dataBase, userName, password));
  try {
    connection.Open();
    connection.SetOption(102, 0);
  } catch (const sysutils::Exception& erro) {
    connection.Close();
    ui::ShowError(QStringLiteral("Erro na conexão DBExpress: ") + QChar(13) + erro.Message());
    return false;
  }
  return true;
}

}  // namespace connection
