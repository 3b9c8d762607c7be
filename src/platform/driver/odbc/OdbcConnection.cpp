#include "platform/driver/odbc/OdbcConnection.h"

#include <algorithm>
#include <cstdint>

#include "platform/driver/odbc/OdbcCursor.h"
#include "platform/driver/odbc/OdbcDiagnostics.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

namespace driver::odbc {

namespace {

// A field value as the connection string grammar wants it.
QString Field(const QString& value) {
  const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
                     !value.contains(QLatin1Char('}')) && !value.contains(QLatin1Char('=')) && value.trimmed() == value;
  if (plain) return value;
  QString v = value;
  v.replace(QLatin1String("}"), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

bool IsFreeTds(const QString& driver) {
  return driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0 || driver.contains(QLatin1String("tdsodbc"));
}

}  // namespace

int LoginTimeout(const QStringList& params) { return ConnectionSettings(params).TimeoutSeconds(); }

QString ConnectionString(const QStringList& params) {
  const ConnectionSettings s(params);
  const QString whole = s.Value(QStringLiteral("ConnectionString"));
  if (!whole.trimmed().isEmpty()) return whole;

  QString driver = s.Value(QStringLiteral("ODBC Driver")).trimmed();
  if (driver.isEmpty()) driver = QStringLiteral("FreeTDS");
  QStringList fields;
  fields << QStringLiteral("Driver=") + Field(driver);

  const QString host = s.Value(QStringLiteral("HostName")).trimmed();
  const int comma = host.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    fields << QStringLiteral("Server=") + Field(host.left(comma).trimmed());
    fields << QStringLiteral("Port=") + Field(host.mid(comma + 1).trimmed());
  } else {
    fields << QStringLiteral("Server=") + Field(host);
  }
  fields << QStringLiteral("Database=") + Field(s.Value(QStringLiteral("DataBase")));
  fields << QStringLiteral("UID=") + Field(s.Value(QStringLiteral("User_Name")));
  fields << QStringLiteral("PWD=") + Field(s.Value(QStringLiteral("Password")));
  if (IsFreeTds(driver)) {
    // Text travels in the code page of the company databases. A fixed protocol version (the
    // server answers with its own when older): with "auto" FreeTDS tries one version after
    // another and a silent server holds the login far beyond its timeout.
    fields << QStringLiteral("ClientCharset=CP1252");
    const QString version = s.Value(QStringLiteral("TDS_Version")).trimmed();
    fields << QStringLiteral("TDS_Version=") + Field(version.isEmpty() ? QStringLiteral("7.4") : version);
  }
  return fields.join(QLatin1Char(';'));
}

OdbcConnection::OdbcConnection(const QStringList& params) : params_(params) {}

OdbcConnection::~OdbcConnection() { Close(); }

QString OdbcConnection::HostName() const { return ConnectionSettings(params_).Value(QStringLiteral("HostName")); }

void OdbcConnection::Open() {
  if (dbc_) return;
  password_ = ConnectionSettings(params_).Value(QStringLiteral("Password"));
  QByteArray connection;
  try {
    connection = sysutils::ToWin1252(ConnectionString(params_));
  } catch (const sysutils::Exception& e) {
    throw ErrorOf(e.Message());
  }

  EnvironmentHandle env;
  if (!env.Allocate(SQL_NULL_HANDLE)) throw ErrorOf(QStringLiteral("Não foi possível iniciar o gerenciador ODBC"));
  if (!SQL_SUCCEEDED(
          Odbc().SetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Raise(SQL_HANDLE_ENV, env.get());
  ConnectionHandle dbc;
  if (!dbc.Allocate(env.get())) Raise(SQL_HANDLE_ENV, env.get());
  const auto timeout = static_cast<SQLULEN>(LoginTimeout(params_));
  if (!SQL_SUCCEEDED(
          Odbc().SetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0)))
    Raise(SQL_HANDLE_DBC, dbc.get());

  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = Odbc().DriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                        static_cast<SQLSMALLINT>(connection.size()), nullptr, 0, &outLength,
                                        SQL_DRIVER_NOPROMPT);
  connection.fill('\0');
  if (!SQL_SUCCEEDED(rc)) Raise(SQL_HANDLE_DBC, dbc.get());
  dbc.SetConnected();
  BoundLockWaits(dbc.get());
  env_ = std::move(env);
  dbc_ = std::move(dbc);
  inTransaction_ = false;
}

void OdbcConnection::BoundLockWaits(SQLHDBC dbc) const {
  SQLCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(Odbc().GetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) Raise(SQL_HANDLE_DBC, dbc);
  // SQL Server waits on another transaction's lock without bound unless the session says otherwise;
  // the locks of a session whose link died stay until the server notices. Other servers behind an
  // ODBC driver are left as they are.
  if (QString::fromLatin1(reinterpret_cast<const char*>(name)).trimmed().compare(
          QLatin1String("Microsoft SQL Server"), Qt::CaseInsensitive) != 0)
    return;
  StatementHandle stmt;
  if (!stmt.Allocate(dbc)) Raise(SQL_HANDLE_DBC, dbc);
  // Run directly, not prepared: a SET inside a prepared statement would end with it.
  const qint64 ms = std::min<qint64>(qint64{ConnectionSettings(params_).TimeoutSeconds()} * 1000, INT32_MAX);
  QByteArray sql = "SET LOCK_TIMEOUT " + QByteArray::number(ms);
  if (!SQL_SUCCEEDED(Odbc().ExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
    Raise(SQL_HANDLE_STMT, stmt.get());
}

void OdbcConnection::Close() noexcept {
  if (dbc_ && inTransaction_) Odbc().EndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
  dbc_.Free();
  env_.Free();
  inTransaction_ = false;
  readOnly_ = false;
}

void OdbcConnection::StartTransaction(TTransactionAccess access) {
  if (inTransaction_) throw ErrorOf(QStringLiteral("Já existe uma transação ativa nesta conexão"));
  if (access == TTransactionAccess::taReadOnly) {
    // The access mode belongs to the connection: it is set for this transaction and given back
    // when the transaction ends. A driver may take it as a hint only (FreeTDS, SQLite's).
    if (!SQL_SUCCEEDED(Odbc().SetConnectAttr(dbc_.get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0)))
      Raise(SQL_HANDLE_DBC, dbc_.get());
    readOnly_ = true;
  }
  if (!SQL_SUCCEEDED(Odbc().SetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
    sysutils::EDatabaseError error = ErrorOf(SQL_HANDLE_DBC, dbc_.get());
    RestoreAccess();
    throw error;
  }
  inTransaction_ = true;
}

bool OdbcConnection::RestoreAccess() {
  if (!readOnly_) return true;
  readOnly_ = false;
  return SQL_SUCCEEDED(
      Odbc().SetConnectAttr(dbc_.get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0));
}

void OdbcConnection::EndTransaction(SQLSMALLINT completion) {
  if (!inTransaction_) {
    throw ErrorOf(completion == SQL_COMMIT ? QStringLiteral("Nenhuma transação ativa para confirmar")
                                           : QStringLiteral("Nenhuma transação ativa para desfazer"));
  }
  if (!SQL_SUCCEEDED(Odbc().EndTran(SQL_HANDLE_DBC, dbc_.get(), completion))) {
    sysutils::EDatabaseError error = ErrorOf(SQL_HANDLE_DBC, dbc_.get());
    // A failed commit leaves the transaction for a rollback; a failed rollback gives it up.
    if (completion == SQL_ROLLBACK) {
      inTransaction_ = false;
      Odbc().SetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
      RestoreAccess();  // the failure of the rollback is the one reported
    }
    throw error;
  }
  inTransaction_ = false;
  if (!SQL_SUCCEEDED(Odbc().SetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0))) {
    sysutils::EDatabaseError error = ErrorOf(SQL_HANDLE_DBC, dbc_.get());
    RestoreAccess();
    throw error;
  }
  if (!RestoreAccess()) Raise(SQL_HANDLE_DBC, dbc_.get());
}

void OdbcConnection::Commit() { EndTransaction(SQL_COMMIT); }
void OdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }

std::unique_ptr<BackendCursor> OdbcConnection::CreateCursor(const QString& sql) {
  return std::make_unique<OdbcCursor>(*this, sql);
}

sysutils::EDatabaseError OdbcConnection::ErrorOf(SQLSMALLINT handleType, SQLHANDLE handle) const {
  const QList<DiagnosticRecord> records = Diagnostics(handleType, handle);
  return sysutils::EDatabaseError(WithoutSecret(DiagnosticText(records), password_), FaultOf(records));
}

sysutils::EDatabaseError OdbcConnection::ErrorOf(const QString& message) const {
  return sysutils::EDatabaseError(WithoutSecret(message, password_), sysutils::TDatabaseFault::Other);
}

void OdbcConnection::Raise(SQLSMALLINT handleType, SQLHANDLE handle) const { throw ErrorOf(handleType, handle); }

}  // namespace driver::odbc
