#pragma once
// The ODBC back end of driver "SQLServer" (unixODBC with the FreeTDS driver). The parameter lines
// become a connection string without a DSN; "Connection Timeout" is the login timeout, which is
// always set so that an unreachable server fails in bounded time, and on SQL Server the bound of a
// wait on another's lock (SET LOCK_TIMEOUT).
#include <sql.h>
#include <sqlext.h>

#include <QStringList>

#include "platform/driver/Backend.h"
#include "platform/driver/odbc/OdbcHandle.h"

namespace driver::odbc {

// The connection string for the parameter lines: "ConnectionString=" gives it whole; otherwise
// the driver ("ODBC Driver=", FreeTDS by default), HostName ("host", "host,port" or
// "host\instance"), DataBase, User_Name and Password; for FreeTDS also the client character set
// (CP1252) and the protocol version ("TDS_Version=", 7.4 by default). Values that could end or open a field are
// enclosed in braces, so no value can add fields of its own.
QString ConnectionString(const QStringList& params);
// Seconds of the login timeout: "Connection Timeout", 15 when absent or not a positive number.
int LoginTimeout(const QStringList& params);

class OdbcConnection final : public BackendConnection {
 public:
  explicit OdbcConnection(const QStringList& params);
  ~OdbcConnection() override;

  void Open() override;
  void Close() noexcept override;
  bool InTransaction() const override { return inTransaction_; }
  void StartTransaction(TTransactionAccess access) override;
  void Commit() override;
  void Rollback() override;
  QString HostName() const override;
  std::unique_ptr<BackendCursor> CreateCursor(const QString& sql) override;

  SQLHDBC Dbc() const { return dbc_.get(); }
  // Raises EDatabaseError with every diagnostic record of the handle, one per line, classified by
  // their SQLSTATEs and native numbers.
  [[noreturn]] void Raise(SQLSMALLINT handleType, SQLHANDLE handle) const;
  sysutils::EDatabaseError ErrorOf(SQLSMALLINT handleType, SQLHANDLE handle) const;
  sysutils::EDatabaseError ErrorOf(const QString& message) const;

 private:
  // Gives a new SQL Server session the lock timeout of the parameter lines.
  void BoundLockWaits(SQLHDBC dbc) const;
  void EndTransaction(SQLSMALLINT completion);
  // Gives a read-only transaction's connection its ordinary access back; false when the driver
  // refused.
  bool RestoreAccess();

  QStringList params_;
  QString password_;
  EnvironmentHandle env_;
  ConnectionHandle dbc_;
  bool inTransaction_ = false;
  bool readOnly_ = false;  // the transaction set the connection's access mode to read-only
};

}  // namespace driver::odbc
