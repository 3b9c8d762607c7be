#pragma once
// The inner interface between TSQLConnection / TSQLQuery and the client libraries. One
// BackendConnection per open connection, one BackendCursor per query and statement text; the
// driver name picks the class (Firebird for "Interbase", ODBC for "SQLServer").
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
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

 private:
  QStringList lines_;
};

// A statement text with its named parameters replaced by '?' and the name behind each mark.
struct PositionalText {
  QString text;
  std::vector<QString> names;
};
PositionalText ToPositional(const QString& sql);

// The parameters of one run, in the order of the '?' marks. Raises EDatabaseError naming a
// parameter that is missing or was never given a value, so that nothing goes out as a silent NULL.
std::vector<const TParam*> ResolveParams(const std::vector<QString>& names, const TParams& params);

// Removes the password from a text that is about to become an error message.
QString WithoutSecret(QString text, const QString& secret);

class BackendCursor {
 public:
  virtual ~BackendCursor();
  // Runs the statement and positions on the first row (the first fetch happens here, so that its
  // failure is the failure of opening). infoOnly: describes the columns without running.
  virtual void Open(const TParams& params, bool infoOnly) = 0;
  // Runs the statement and answers the rows affected. Outside an explicit transaction it runs in
  // a transaction of its own, committed before this returns.
  virtual int Execute(const TParams& params) = 0;
  // Ends the result; the transaction of its own is committed (a failure raises).
  virtual void Close() = 0;
  // Ends the result without raising: the connection is going away or its transaction ends.
  virtual void Abandon() noexcept = 0;
  bool HasResult() const { return hasResult_; }
  // The open result belongs to the connection's explicit transaction.
  bool InExplicitTransaction() const { return hasResult_ && inExplicit_; }

  const std::vector<TColumnInfo>& Columns() const { return columns_; }
  bool Eof() const { return eof_; }
  virtual void Next() = 0;
  virtual bool IsNull(int index) const = 0;
  virtual QString AsString(int index) const = 0;
  virtual int64_t AsLargeInt(int index) const = 0;
  virtual double AsFloat(int index) const = 0;
  virtual double AsDateTime(int index) const = 0;
  virtual QByteArray AsBytes(int index) const = 0;

 protected:
  // No result any more: nothing to read and nothing held in a transaction.
  void EndResult() noexcept {
    hasResult_ = false;
    eof_ = true;
  }

  std::vector<TColumnInfo> columns_;
  bool hasResult_ = false;
  bool eof_ = true;
  bool inExplicit_ = false;
};

class BackendConnection {
 public:
  virtual ~BackendConnection();
  // Attaches; raises EDatabaseError with the whole message of the client.
  virtual void Open() = 0;
  // Detaches without raising; a dead attachment is released all the same.
  virtual void Close() noexcept = 0;
  virtual bool InTransaction() const = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual QString HostName() const = 0;
  // A cursor for the statement text (named parameters still in it); it is prepared on first use.
  virtual std::unique_ptr<BackendCursor> CreateCursor(const QString& sql) = 0;
};

}  // namespace driver
