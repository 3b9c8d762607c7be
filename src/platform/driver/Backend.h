#pragma once
// The inner interface between TSQLConnection / TSQLQuery and the client libraries. One
// BackendConnection per open connection, one BackendCursor per query and statement text; the
// driver name picks the class (Firebird for "Interbase", ODBC for "SQLServer").
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/driver/DB.h"

namespace driver {

// The parameter lines "Name=Value" as the back ends read them; names without regard to case.
class ConnectionSettings {
 public:
  explicit ConnectionSettings(QStringList lines) : lines_(std::move(lines)) {}
  bool Has(const QString& name) const;
  QString Value(const QString& name, const QString& fallback = QString()) const;
  // "True" (any case) is true, "False" false, an absent or empty line gives the fallback.
  bool Flag(const QString& name, bool fallback) const;
  // Seconds of the "Connection Timeout" line, 15 when absent or not a positive number: how long
  // opening the connection may take, and how long a statement waits on another's lock.
  int TimeoutSeconds() const;

 private:
  QStringList lines_;
};

// A statement text with its named parameters replaced by '?' and the name behind each mark.
struct PositionalText {
  QString text;
  std::vector<QString> names;
};
PositionalText ToPositional(const QString& sql, SqlLanguage language);

// The parameters of one run, in the order of the '?' marks. Raises EDatabaseError naming a
// parameter that is missing or was never given a value, so that nothing goes out as a silent NULL.
std::vector<const TParam*> ResolveParams(const std::vector<QString>& names, const TParams& params);

// Removes the password from a text that is about to become an error message.
QString WithoutSecret(QString text, const QString& secret);

// One statement text on one connection, with its result. The interface keeps the state of the
// result (open, at its end, inside the explicit transaction) and changes it itself around the
// back end's steps, so no back end can leave it out of step with what it holds.
class BackendCursor {
 public:
  // The statement text as written, with named parameters, in the back end's language.
  BackendCursor(const QString& sql, SqlLanguage language);
  virtual ~BackendCursor();
  BackendCursor(const BackendCursor&) = delete;
  BackendCursor& operator=(const BackendCursor&) = delete;

  // Runs the statement and positions on the first row (the first fetch happens here, so that its
  // failure is the failure of opening). infoOnly: describes the columns without running.
  void Open(const TParams& params, bool infoOnly);
  // Runs the statement and answers the rows affected, or -1 without countRows: asking the server
  // for the count costs a call (over a network, a round trip) that a caller who ignores it need
  // not pay. Outside an explicit transaction it runs in a transaction of its own, committed before
  // this returns.
  int Execute(const TParams& params, bool countRows = true);
  // Ends the result; the transaction of its own is committed (a failure raises).
  void Close();
  // Ends the result without raising: the connection is going away or its transaction ends.
  void Abandon() noexcept;
  // Prepares the statement without running it and tells what it is; an open result stays open.
  TStatementInfo Describe();
  // The next row. At the end of the rows Eof turns true and what the result holds is released as
  // Close releases it (its own transaction committed); the result stays open until Close.
  void Next();

  bool HasResult() const { return hasResult_; }
  // The open result belongs to the connection's explicit transaction.
  bool InExplicitTransaction() const { return hasResult_ && inExplicit_; }
  const std::vector<TColumnInfo>& Columns() const { return columns_; }
  bool Eof() const { return eof_; }

  // The current row (only while there is a result and Eof is false).
  virtual bool IsNull(int index) const = 0;
  virtual QString AsString(int index) const = 0;
  virtual int64_t AsLargeInt(int index) const = 0;
  virtual double AsFloat(int index) const = 0;
  virtual double AsDateTime(int index) const = 0;
  virtual QByteArray AsBytes(int index) const = 0;
  // AsString into `out`, reusing its room: no allocation per value for the texts a result holds.
  virtual void ReadText(int index, QString& out) const;

 protected:
  // The statement text with '?' for each named parameter, and the names in order.
  const PositionalText& Text() const { return text_; }
  // The columns, as the back end found them when it prepared the statement.
  void SetColumns(std::vector<TColumnInfo> columns) { columns_ = std::move(columns); }

  // The steps of a back end. Whatever one raises, the interface ends the result (DoAbandon with
  // failed set).
  struct Started {
    bool row = false;                  // the first row is there
    bool explicitTransaction = false;  // the result reads in the connection's explicit transaction
  };
  // Prepares when needed (columns through SetColumns), runs the statement with the values of its
  // parameters and fetches the first row.
  virtual Started DoOpen(const std::vector<const TParam*>& values) = 0;
  // The next row; false at the end of the rows.
  virtual bool DoFetch() = 0;
  // The result ends normally: what it holds is closed and a transaction of its own committed.
  virtual void DoFinish() = 0;
  // The result ends without raising. After a failure (failed) a transaction of its own is rolled
  // back; otherwise it is committed when possible, as a normal end would.
  virtual void DoAbandon(bool failed) noexcept = 0;
  // Prepares when needed and runs the statement; answers the rows affected (-1 without countRows).
  virtual int DoExecute(const std::vector<const TParam*>& values, bool countRows) = 0;
  // Prepares when needed and describes the statement (columns through SetColumns too).
  virtual TStatementInfo DoDescribe() = 0;

 private:
  // No result any more: nothing to read and nothing held in a transaction.
  void EndResult() noexcept {
    hasResult_ = false;
    eof_ = true;
    inExplicit_ = false;
  }
  template <class Cursor>
  friend constexpr bool HidesNoInterfaceMember();

  const PositionalText text_;
  std::vector<TColumnInfo> columns_;
  bool hasResult_ = false;
  bool eof_ = true;
  bool inExplicit_ = false;
};

// A back end's cursor must not declare a member of the same name as one of the interface's own:
// it would hide it, and calls through the back end's class would then skip the interface's
// bookkeeping. Each back end asserts this after its class.
template <class Cursor>
constexpr bool HidesNoInterfaceMember() {
  using B = BackendCursor;
  return std::is_same_v<decltype(&Cursor::Open), decltype(&B::Open)> &&
         std::is_same_v<decltype(&Cursor::Execute), decltype(&B::Execute)> &&
         std::is_same_v<decltype(&Cursor::Close), decltype(&B::Close)> &&
         std::is_same_v<decltype(&Cursor::Abandon), decltype(&B::Abandon)> &&
         std::is_same_v<decltype(&Cursor::Describe), decltype(&B::Describe)> &&
         std::is_same_v<decltype(&Cursor::Next), decltype(&B::Next)> &&
         std::is_same_v<decltype(&Cursor::HasResult), decltype(&B::HasResult)> &&
         std::is_same_v<decltype(&Cursor::InExplicitTransaction), decltype(&B::InExplicitTransaction)> &&
         std::is_same_v<decltype(&Cursor::Columns), decltype(&B::Columns)> &&
         std::is_same_v<decltype(&Cursor::Eof), decltype(&B::Eof)> &&
         std::is_same_v<decltype(&Cursor::Text), decltype(&B::Text)> &&
         std::is_same_v<decltype(&Cursor::SetColumns), decltype(&B::SetColumns)> &&
         std::is_same_v<decltype(&Cursor::EndResult), decltype(&B::EndResult)>;
}

class BackendConnection {
 public:
  virtual ~BackendConnection();
  // Attaches; raises EDatabaseError with the whole message of the client.
  virtual void Open() = 0;
  // Detaches without raising; a dead attachment is released all the same.
  virtual void Close() noexcept = 0;
  virtual bool InTransaction() const = 0;
  virtual void StartTransaction(TTransactionAccess access) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual QString HostName() const = 0;
  // A cursor for the statement text (named parameters still in it); it is prepared on first use.
  virtual std::unique_ptr<BackendCursor> CreateCursor(const QString& sql) = 0;
};

}  // namespace driver
