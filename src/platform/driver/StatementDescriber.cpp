#include "platform/driver/StatementDescriber.h"

#include "platform/driver/Backend.h"
#include "platform/driver/SqlExpr.h"
#include "platform/driver/StatementDescriberImpl.h"
#include "platform/sysutils/Exception.h"

namespace driver {

TStatementDescriber::TStatementDescriber(TSQLConnection& connection) {
  connection.Open();
  impl_ = FirebirdDescriberFor(connection.Backend());
  if (impl_ == nullptr) impl_ = OdbcDescriberFor(connection.Backend());
  if (impl_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("Este driver não descreve comandos sem executá-los"));
}

TStatementDescriber::~TStatementDescriber() = default;

StatementDescription TStatementDescriber::Describe(const QString& sql) { return impl_->Describe(sql); }

}  // namespace driver
