#include "platform/driver/OdbcConnection.h"
#include "platform/driver/SqlExpr.h"
#include "platform/driver/StatementDescriberImpl.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

namespace driver {

namespace {

// ODBC: SQLPrepare, then the result columns (SQLNumResultCols, SQLDescribeCol) and the parameter
// types (SQLDescribeParam) with autocommit off and read-only access asked for; rolled back at the
// end. SQLite gives its parameters no type, so none is reported for it. The statement kind is not
// known through ODBC.

TFieldType OdbcFieldType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT: return TFieldType::ftSmallint;
    case SQL_INTEGER: return TFieldType::ftInteger;
    case SQL_BIGINT: return TFieldType::ftLargeint;
    case SQL_BIT: return TFieldType::ftBoolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TFieldType::ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return TFieldType::ftBCD;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: return TFieldType::ftDateTime;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return TFieldType::ftString;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return TFieldType::ftMemo;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

class OdbcDescriber final : public TStatementDescriber::Impl {
 public:
  explicit OdbcDescriber(odbc::OdbcConnection& conn) : conn_(conn) {
    SQLCHAR name[64] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(conn_.Handle(), SQL_DBMS_NAME, name, sizeof name, &length)))
      paramTypes_ = QString::fromLatin1(reinterpret_cast<const char*>(name)).compare(QLatin1String("SQLite"),
                                                                                     Qt::CaseInsensitive) != 0;
  }
  ~OdbcDescriber() override {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (!own_) return;
    SQLEndTran(SQL_HANDLE_DBC, conn_.Handle(), SQL_ROLLBACK);
    SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0);
    SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

  StatementDescription Describe(const QString& sql) override {
    QByteArray text;
    try {
      text = sysutils::ToWin1252(ToPositional(sql).text);
    } catch (const sysutils::Exception& e) {
      throw conn_.ErrorOf(e.Message());
    }
    Begin();
    if (stmt_ == SQL_NULL_HSTMT && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_.Handle(), &stmt_))) {
      stmt_ = SQL_NULL_HSTMT;
      conn_.Raise(SQL_HANDLE_DBC, conn_.Handle());
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()))))
      conn_.Raise(SQL_HANDLE_STMT, stmt_);
    StatementDescription d;
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &columns))) conn_.Raise(SQL_HANDLE_STMT, stmt_);
    for (SQLSMALLINT i = 1; i <= columns; ++i) {
      SQLCHAR name[512] = {};
      SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!SQL_SUCCEEDED(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength, &sqlType,
                                        &size, &digits, &nullable)))
        conn_.Raise(SQL_HANDLE_STMT, stmt_);
      TColumnInfo c;
      c.name = sysutils::FromWin1252(reinterpret_cast<const char*>(name),
                                     nameLength < static_cast<SQLSMALLINT>(sizeof name) ? nameLength : 511);
      c.type = OdbcFieldType(sqlType);
      c.scale = c.type == TFieldType::ftBCD ? digits : 0;
      d.columns.push_back(c);
    }
    SQLSMALLINT marks = 0;
    if (!SQL_SUCCEEDED(SQLNumParams(stmt_, &marks))) marks = 0;
    for (SQLSMALLINT i = 1; i <= marks; ++i) {
      SQLSMALLINT sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      const bool described =
          paramTypes_ && SQL_SUCCEEDED(SQLDescribeParam(stmt_, static_cast<SQLUSMALLINT>(i), &sqlType, &size, &digits, &nullable));
      d.params.push_back(described ? OdbcFieldType(sqlType) : TFieldType::ftUnknown);
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return d;
  }

 private:
  void Begin() {
    // Inside the connection's own transaction nothing is changed; it ends as its owner says.
    if (own_ || conn_.InTransaction()) return;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
      conn_.Raise(SQL_HANDLE_DBC, conn_.Handle());
    own_ = true;
    // Only a hint to the driver; one that does not take it still never runs the statement.
    SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  }

  odbc::OdbcConnection& conn_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool own_ = false;
  bool paramTypes_ = true;
};

}  // namespace

std::unique_ptr<TStatementDescriber::Impl> OdbcDescriberFor(BackendConnection* backend) {
  auto* o = dynamic_cast<odbc::OdbcConnection*>(backend);
  if (o == nullptr) return nullptr;
  return std::make_unique<OdbcDescriber>(*o);
}

}  // namespace driver
