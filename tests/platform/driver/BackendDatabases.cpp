#include "BackendDatabases.h"

#include <QAtomicInt>

#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/SqliteOdbcDatabase.h"

namespace drivertest {

using driver::TSQLConnection;

std::string BackendName(Backend backend) {
  switch (backend) {
    case Backend::FirebirdEmbedded: return "FirebirdEmbedded";
    case Backend::FirebirdServer: return "FirebirdServer";
    case Backend::OdbcSqlite: return "OdbcSqlite";
  }
  return "?";
}

namespace {

std::unique_ptr<testsupport::PrivateFirebirdServer>& SharedServer() {
  static std::unique_ptr<testsupport::PrivateFirebirdServer> server;
  return server;
}

// The embedded engine checks no password, but the lines carry one as a catalogue row would.
class EmbeddedFirebird final : public TestDatabase {
 public:
  explicit EmbeddedFirebird(const QStringList& extra)
      : TestDatabase(Backend::FirebirdEmbedded), db_(extra), connection_(NewConnection()) {
    connection_->Open();
  }
  TSQLConnection& Connection() override { return *connection_; }
  std::unique_ptr<TSQLConnection> NewConnection() override {
    auto c = std::make_unique<TSQLConnection>();
    testsupport::ConfigureInterbase(*c, QString(), db_.Path(), QStringLiteral("SYSDBA"), Password());
    return c;
  }
  QString Password() const override { return QStringLiteral("S3nh4Secreta"); }

 private:
  testsupport::EmbeddedDatabase db_;
  std::unique_ptr<TSQLConnection> connection_;
};

class ServerFirebird final : public TestDatabase {
 public:
  explicit ServerFirebird(const QStringList& extra) : TestDatabase(Backend::FirebirdServer) {
    static QAtomicInt serial;
    if (SharedServer() == nullptr) SharedServer() = std::make_unique<testsupport::PrivateFirebirdServer>();
    path_ = Server().CreateDatabase(QStringLiteral("contrato%1.fdb").arg(serial.fetchAndAddRelaxed(1)), extra);
    connection_ = NewConnection();
    connection_->Open();
  }
  TSQLConnection& Connection() override { return *connection_; }
  std::unique_ptr<TSQLConnection> NewConnection() override {
    auto c = std::make_unique<TSQLConnection>();
    testsupport::ConfigureInterbase(*c, Server().ServerName(), path_, Server().User(), Server().Password());
    return c;
  }
  QString Password() const override { return Server().Password(); }

 private:
  static testsupport::PrivateFirebirdServer& Server() { return *SharedServer(); }
  QString path_;
  std::unique_ptr<TSQLConnection> connection_;
};

class SqliteOdbc final : public TestDatabase {
 public:
  SqliteOdbc() : TestDatabase(Backend::OdbcSqlite) {}
  TSQLConnection& Connection() override { return db_.Connection(); }
  std::unique_ptr<TSQLConnection> NewConnection() override { return db_.NewConnection(); }
  QString Password() const override { return testsupport::SqliteOdbcDatabase::Password(); }

 private:
  testsupport::SqliteOdbcDatabase db_;
};

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::Create(Backend backend, const QStringList& firebirdExtra) {
  switch (backend) {
    case Backend::FirebirdEmbedded: return std::make_unique<EmbeddedFirebird>(firebirdExtra);
    case Backend::FirebirdServer: return std::make_unique<ServerFirebird>(firebirdExtra);
    case Backend::OdbcSqlite: return std::make_unique<SqliteOdbc>();
  }
  return nullptr;
}

void StopSharedServer() { SharedServer().reset(); }

int Exec(TSQLConnection& c, const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(sql);
  return q.ExecSQL();
}

QString Scalar(TSQLConnection& c, const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(sql);
  q.Open();
  return q.Eof() ? QStringLiteral("<none>") : q.AsString(0);
}

}  // namespace drivertest
