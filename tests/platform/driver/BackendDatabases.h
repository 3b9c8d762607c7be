#pragma once
// The back ends every driver contract runs on: Firebird embedded, Firebird through a private
// loopback server, and ODBC through the SQLite ODBC driver. Each gives a fresh database with the
// rule tables and a connection configured as the system configures its catalogue rows, with a
// password in its lines.
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/driver/SqlExpr.h"

namespace drivertest {

enum class Backend { FirebirdEmbedded, FirebirdServer, OdbcSqlite };

std::string BackendName(Backend backend);

class TestDatabase {
 public:
  // firebirdExtra: statements run after the schema on the Firebird back ends (procedures, which
  // SQLite does not have).
  static std::unique_ptr<TestDatabase> Create(Backend backend, const QStringList& firebirdExtra = {});
  virtual ~TestDatabase() = default;

  Backend Kind() const { return kind_; }
  bool Firebird() const { return kind_ != Backend::OdbcSqlite; }
  // The fixture's connection, open.
  virtual driver::TSQLConnection& Connection() = 0;
  // Another connection to the same database, configured and closed.
  virtual std::unique_ptr<driver::TSQLConnection> NewConnection() = 0;
  // The password in the connection's lines.
  virtual QString Password() const = 0;
  // The first words of the server's own message for a table that does not exist.
  QString UnknownTableText() const {
    return Firebird() ? QStringLiteral("Dynamic SQL Error\nSQL error code = -204\nTable unknown\n")
                      : QStringLiteral("[SQLite]no such table: ");
  }

 protected:
  explicit TestDatabase(Backend kind) : kind_(kind) {}

 private:
  Backend kind_;
};

// The private server is started on first use and shared by the tests of a suite; a suite that
// used it stops it in its TearDownTestSuite.
void StopSharedServer();

// Runs a statement on a connection; answers the rows affected.
int Exec(driver::TSQLConnection& c, const QString& sql);
// The first column of the first row of a select, as text ("<none>" without rows).
QString Scalar(driver::TSQLConnection& c, const QString& sql);

}  // namespace drivertest
