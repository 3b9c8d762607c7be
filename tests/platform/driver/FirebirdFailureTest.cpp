// The whole texts of Firebird failures, as the failure handling of the data access layer reads
// them, and what the back end classifies them as: refused connection, wrong password, a server
// killed under an open connection, an attachment killed through MON$ATTACHMENTS, a cut network, a
// real deadlock and a lock wait past the connection's timeout. Lost connections begin with the
// network line of the InterBase client; reconnecting means closing (detaching the dead
// attachment) and opening anew.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "support/DatabaseTroubles.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/TcpRelay.h"

namespace {

using testsupport::DatabaseErrorOf;
using testsupport::DatabaseErrorText;
using sysutils::TDatabaseFault;

using driver::TSQLConnection;
using driver::TSQLQuery;

[[maybe_unused]] int64_t SelectOne(TSQLConnection& c) {
  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(QStringLiteral("select count(*) from RegraFormulario"));
  q.Open();
  return q.AsLargeInt(0);
}

class FirebirdFailure : public testing::Test {
 protected:
  void SetUp() override {
    path_ = server_.CreateDatabase(QStringLiteral("falhas.fdb"));
    testsupport::ConfigureInterbase(c_, server_.ServerName(), path_, server_.User(), server_.Password());
  }
  QStringList Lines() const {
    return testsupport::InterbaseLines(server_.ServerName(), path_, server_.User(), server_.Password());
  }

  testsupport::PrivateFirebirdServer server_;
  QString path_;
  TSQLConnection c_;
};

// A conflict with another transaction's lock, as the server reports it after a wait.
const QRegularExpression kDeadlockText(QStringLiteral("^deadlock\\nupdate conflicts with concurrent update\\n"
                                                      "concurrent transaction number is \\d+$"));

// A lost connection as the client reports it, after the network line.
const QRegularExpression kLostText(
    QStringLiteral("^Unable to complete network request to host \"127\\.0\\.0\\.1\"\\.\\n"
                   "Error (reading data from|writing data to) the connection\\.$"));

TEST_F(FirebirdFailure, RefusedConnectionAndWrongPasswordKeepTheClientTextAndNoPassword) {
  const struct {
    QString server;
    QString password;
    QString text;
    TDatabaseFault fault;
  } cases[] = {
      {QStringLiteral("127.0.0.1/1"), server_.Password(),
       QStringLiteral("Unable to complete network request to host \"127.0.0.1\".\nFailed to establish a connection."),
       TDatabaseFault::ConnectionLost},
      {server_.ServerName(), QStringLiteral("SenhaErrada123"),
       QStringLiteral("Your user name and password are not defined. Ask your database administrator to set up a "
                      "Firebird login."),
       TDatabaseFault::Other},
  };
  for (const auto& c : cases) {
    TSQLConnection conn;
    testsupport::ConfigureInterbase(conn, c.server, path_, server_.User(), c.password);
    const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { conn.Open(); });
    const QString& text = caught.message;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(caught.fault, c.fault);
    EXPECT_FALSE(text.contains(c.password));
    EXPECT_FALSE(conn.Connected());
  }
}

TEST_F(FirebirdFailure, KilledServerIsALostConnectionAndReconnectingAttachesAnew) {
  c_.Open();
  EXPECT_EQ(SelectOne(c_), 0);
  server_.Kill();
  const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { SelectOne(c_); });
  const QString& text = caught.message;
  EXPECT_TRUE(kLostText.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(caught.fault, TDatabaseFault::ConnectionLost);
  RecordProperty("text", text.toStdString());
  EXPECT_TRUE(c_.Connected());  // nobody has closed it yet

  // While the server is down, reopening fails with the network text too.
  c_.Close();
  EXPECT_TRUE(DatabaseErrorText([&] { c_.Open(); }).startsWith(QStringLiteral("Unable to complete network request to host")));

  server_.Start();
  c_.Open();
  EXPECT_EQ(SelectOne(c_), 0);
}

TEST_F(FirebirdFailure, AttachmentKilledThroughMonitoringIsALostConnection) {
  c_.Open();
  testsupport::KillAttachment(Lines(), testsupport::AttachmentId(c_));
  const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { SelectOne(c_); });
  EXPECT_EQ(caught.message,
            QStringLiteral("Unable to complete network request to host \"127.0.0.1\".\nconnection shutdown"));
  EXPECT_EQ(caught.fault, TDatabaseFault::ConnectionLost);
  c_.Close();
  c_.Open();
  EXPECT_EQ(SelectOne(c_), 0);
}

TEST(FirebirdLostEmbedded, AttachmentKilledThroughMonitoringNamesLocalhost) {
  testsupport::EmbeddedDatabase db;
  testsupport::KillAttachment(db.Lines(), testsupport::AttachmentId(db.Connection()));
  const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { SelectOne(db.Connection()); });
  EXPECT_EQ(caught.message,
            QStringLiteral("Unable to complete network request to host \"localhost\".\nconnection shutdown"));
  EXPECT_EQ(caught.fault, TDatabaseFault::ConnectionLost);
  db.Connection().Close();
  db.Connection().Open();
  EXPECT_EQ(SelectOne(db.Connection()), 0);
}

TEST_F(FirebirdFailure, CutNetworkIsALostConnectionUntilItIsBack) {
  testsupport::TcpRelay relay(server_.Port());
  TSQLConnection viaRelay;
  testsupport::ConfigureInterbase(viaRelay, server_.ServerName(relay.Port()), path_, server_.User(), server_.Password());
  viaRelay.Open();
  EXPECT_EQ(SelectOne(viaRelay), 0);

  relay.Cut();
  const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { SelectOne(viaRelay); });
  EXPECT_TRUE(kLostText.match(caught.message).hasMatch()) << caught.message.toStdString();
  EXPECT_EQ(caught.fault, TDatabaseFault::ConnectionLost);
  viaRelay.Close();
  // The relay takes the connection and drops it; whatever the client makes of that, it is a lost
  // connection.
  const testsupport::CaughtDatabaseError reopen = DatabaseErrorOf([&] { viaRelay.Open(); });
  EXPECT_TRUE(reopen.message.startsWith(QStringLiteral("Unable to complete network request to host \"127.0.0.1\".\n")))
      << reopen.message.toStdString();
  EXPECT_EQ(reopen.fault, TDatabaseFault::ConnectionLost);

  relay.Restore();
  viaRelay.Open();
  EXPECT_EQ(SelectOne(viaRelay), 0);
}

// Look-ups differing only in the compared text share one statement in the transaction: after
// the first, each costs one exchange with the server. A shared statement of an attachment that
// was lost is never run again: after the reconnect the look-up is prepared anew.
TEST_F(FirebirdFailure, ASharedLookUpIsPreparedAnewAfterTheConnectionIsLost) {
  testsupport::TcpRelay relay(server_.Port());
  TSQLConnection viaRelay;
  testsupport::ConfigureInterbase(viaRelay, server_.ServerName(relay.Port()), path_, server_.User(), server_.Password());
  viaRelay.Open();
  auto lookup = [&viaRelay](const QString& programa) {
    TSQLQuery q;
    q.SetSQLConnection(&viaRelay);
    q.SetSQL(QStringLiteral("select count(*) from RegraFormulario where Programa = '%1'").arg(programa));
    q.Open();
    return q.AsLargeInt(0);
  };
  viaRelay.StartTransaction();
  EXPECT_EQ(lookup(QStringLiteral("a")), 0);
  relay.ResetCounters();
  EXPECT_EQ(lookup(QStringLiteral("b")), 0);
  EXPECT_EQ(lookup(QStringLiteral("c")), 0);
  EXPECT_EQ(relay.RoundTrips(), 2);

  relay.Cut();
  const QString text = DatabaseErrorText([&] { lookup(QStringLiteral("d")); });
  EXPECT_TRUE(kLostText.match(text).hasMatch()) << text.toStdString();
  viaRelay.Close();
  relay.Restore();
  viaRelay.Open();
  viaRelay.StartTransaction();
  EXPECT_EQ(lookup(QStringLiteral("e")), 0);
  EXPECT_EQ(lookup(QStringLiteral("f")), 0);
  viaRelay.Commit();
}

TEST_F(FirebirdFailure, RowHeldByAnotherAttachmentEndsInADeadlockAfterWaiting) {
  c_.Open();
  TSQLQuery q;
  q.SetSQLConnection(&c_);
  q.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (1, 'a')"));
  q.ExecSQL();

  testsupport::RowLockHolder holder(Lines(), QStringLiteral("update RegraFormulario set Programa = 'b' where CodRegra = 1"));
  holder.CommitAfter(std::chrono::milliseconds(300));
  q.SetSQL(QStringLiteral("update RegraFormulario set Programa = 'c' where CodRegra = 1"));
  const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { q.ExecSQL(); });
  // WaitOnLocks: the update waited for the other transaction to end, then conflicted with it.
  EXPECT_TRUE(holder.Committed());
  EXPECT_TRUE(kDeadlockText.match(caught.message).hasMatch()) << caught.message.toStdString();
  EXPECT_EQ(caught.fault, TDatabaseFault::LockConflict);
}

// A row whose holder never lets go: the wait ends after the connection's timeout, in the
// statement's own transaction as in an explicit one, with the same deadlock the server reports
// after a wait.
TEST(FirebirdLockTimeout, AWaitOnAHeldRowEndsAfterTheConnectionTimeout) {
  testsupport::EmbeddedDatabase db;
  db.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (1, 'a')"));
  testsupport::RowLockHolder holder(db.Lines(), QStringLiteral("update RegraFormulario set Programa = 'b' where CodRegra = 1"));
  std::unique_ptr<TSQLConnection> c = db.NewConnection();
  c->Params() << QStringLiteral("Connection Timeout=1");
  c->Open();
  for (const bool explicitTransaction : {false, true}) {
    SCOPED_TRACE(explicitTransaction ? "explicit transaction" : "the statement's own transaction");
    if (explicitTransaction) c->StartTransaction();
    TSQLQuery q;
    q.SetSQLConnection(c.get());
    q.SetSQL(QStringLiteral("update RegraFormulario set Programa = 'c' where CodRegra = 1"));
    const testsupport::CaughtDatabaseError caught = DatabaseErrorOf([&] { q.ExecSQL(); });
    EXPECT_TRUE(kDeadlockText.match(caught.message).hasMatch()) << caught.message.toStdString();
    EXPECT_EQ(caught.fault, TDatabaseFault::LockConflict);
    if (explicitTransaction) c->Rollback();
  }
  EXPECT_FALSE(holder.Committed());
}

}  // namespace

