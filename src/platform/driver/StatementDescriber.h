#pragma once
// Statements prepared and described, never run: their output columns, the types the server
// expects for their parameters (where it says), and what kind of statement they are. Everything
// happens in a read-only transaction of the describer's own, rolled back when it goes; the
// connection's own transaction is not touched.
#include <QString>
#include <memory>
#include <vector>

#include "platform/driver/DB.h"

namespace driver {

class TSQLConnection;

enum class StatementKind { Unknown, Select, Insert, Update, Delete, Procedure, Ddl, Transaction, Other };

struct StatementDescription {
  std::vector<TColumnInfo> columns;
  // One entry per parameter mark, in order; ftUnknown where the server does not describe it.
  std::vector<TFieldType> params;
  StatementKind kind = StatementKind::Unknown;
};

class TStatementDescriber {
 public:
  // The connection is opened when it is not.
  explicit TStatementDescriber(TSQLConnection& connection);
  ~TStatementDescriber();
  TStatementDescriber(const TStatementDescriber&) = delete;
  TStatementDescriber& operator=(const TStatementDescriber&) = delete;

  // Prepares the text (named parameters are sent as marks) and describes it. Raises
  // EDatabaseError with the server's whole message when it does not compile.
  StatementDescription Describe(const QString& sql);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace driver
