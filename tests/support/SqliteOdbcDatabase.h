#pragma once
// A fresh SQLite database per test, reached through the SQLite ODBC driver (libsqliteodbc): the
// ODBC back end run for real without a SQL Server. The connection is configured with the lines the
// system writes for a SQL Server catalogue row plus the driver to use; the rule tables come from
// db/sqlserver/schema.sql, each statement in its SQLite form (see SqliteForm).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/driver/SqlExpr.h"

namespace testsupport {

// The SQLite ODBC driver library.
QString SqliteOdbcDriver();

// The driver settings and lines of a SQL Server row (host, database, user "sa", the password),
// with "Connection Timeout=" and any extra lines.
void ConfigureSqlServer(driver::TSQLConnection& connection, const QString& host, const QString& database,
                        const QString& password, const QStringList& extra = {});

// A SQL Server statement of the schema as SQLite runs it: the only type SQLite does not know,
// varchar(max), becomes text (SQLite keeps text of any length either way).
QString SqliteForm(const QString& sqlServerStatement);

class SqliteOdbcDatabase {
 public:
  // extra: statements run after the schema.
  explicit SqliteOdbcDatabase(const QStringList& extra = {});
  ~SqliteOdbcDatabase();
  SqliteOdbcDatabase(const SqliteOdbcDatabase&) = delete;
  SqliteOdbcDatabase& operator=(const SqliteOdbcDatabase&) = delete;

  const QString& Path() const { return path_; }
  // The password the lines carry (the driver ignores it; messages must never show it).
  static QString Password() { return QStringLiteral("S3nh4;Secreta"); }
  // The fixture's connection, open.
  driver::TSQLConnection& Connection() { return *connection_; }
  // Another connection to the same file, configured and closed.
  std::unique_ptr<driver::TSQLConnection> NewConnection() const;

 private:
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<driver::TSQLConnection> connection_;
};

}  // namespace testsupport
