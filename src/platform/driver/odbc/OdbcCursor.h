#pragma once
// An ODBC statement with its result. Each fetched row is read whole, column by column in order
// (as drivers require for SQLGetData), into buffers that every row reuses; values are decoded
// only when asked for.
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/odbc/OdbcHandle.h"

namespace driver::odbc {

class OdbcConnection;

class OdbcCursor final : public BackendCursor {
 public:
  OdbcCursor(OdbcConnection& conn, const QString& sql);
  ~OdbcCursor() override;

  bool IsNull(int index) const override { return cells_[index].null; }
  QString AsString(int index) const override;
  int64_t AsLargeInt(int index) const override;
  double AsFloat(int index) const override;
  double AsDateTime(int index) const override;
  QByteArray AsBytes(int index) const override;
  void ReadText(int index, QString& out) const override;

 protected:
  Started DoOpen(const std::vector<const TParam*>& values) override;
  bool DoFetch() override;
  void DoFinish() override;
  void DoAbandon(bool failed) noexcept override;
  int DoExecute(const std::vector<const TParam*>& values, bool countRows) override;
  TStatementInfo DoDescribe() override;

 private:
  enum class Kind { Integer, Real, Decimal, Timestamp, Text, WideText, Binary };
  struct Cell {
    Kind kind = Kind::Text;
    bool null = true;
    int64_t integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    QByteArray bytes;  // text in the code page, UTF-16 for wide text, or binary
  };
  struct Argument {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    int64_t integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    QByteArray bytes;
    SQLLEN indicator = 0;
  };

  void Prepare();
  void DescribeColumns();
  void Bind(const std::vector<const TParam*>& values);
  void Run();
  // Reads the fetched row's cells; false at the end of the rows.
  bool FetchRow();
  void ReadCell(SQLUSMALLINT column, Cell& cell);
  // Closes the statement's result set (the statement stays prepared).
  void CloseResultSet() noexcept;
  // Raises the statement's diagnostics.
  [[noreturn]] void Fail() const;

  OdbcConnection& conn_;
  StatementHandle stmt_;
  bool prepared_ = false;
  std::vector<Kind> kinds_;
  std::vector<Cell> cells_;
  std::vector<Argument> args_;
  std::vector<char> chunk_;
};

static_assert(HidesNoInterfaceMember<OdbcCursor>());

}  // namespace driver::odbc
