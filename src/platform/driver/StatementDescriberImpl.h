#pragma once
// The back-end parts of TStatementDescriber, each in a unit of its own: the Firebird and the ODBC
// headers define type macros of the same names with different values.
#include <memory>

#include "platform/driver/StatementDescriber.h"

namespace driver {

class BackendConnection;

class TStatementDescriber::Impl {
 public:
  virtual ~Impl() = default;
  virtual StatementDescription Describe(const QString& sql) = 0;
};

// The describer for the back end of the connection, or nullptr when it is not of that kind.
std::unique_ptr<TStatementDescriber::Impl> FirebirdDescriberFor(BackendConnection* backend);
std::unique_ptr<TStatementDescriber::Impl> OdbcDescriberFor(BackendConnection* backend);

}  // namespace driver
