#include "dataaccess/UServidor.h"

#include "platform/driver/Backend.h"
#include "platform/driver/SqlExpr.h"

namespace dataaccess {

TTipoServidor TipoServidor(const driver::TSQLConnection& conexao) {
  // The driver names of the connection set-up: "Interbase" for the Firebird family, "SQLServer".
  return conexao.DriverName().compare(QLatin1String("Interbase"), Qt::CaseInsensitive) == 0 ? TTipoServidor::InterBase
                                                                                             : TTipoServidor::SQLServer;
}

driver::TStatementInfo DescreverComando(driver::TSQLConnection& conexao, const QString& textoPosicional) {
  conexao.Open();
  return conexao.Backend()->CreateCursor(textoPosicional)->Describe();
}

}  // namespace dataaccess
