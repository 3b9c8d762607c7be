// Real deadlocks: a second attachment holds a row lock. Outside a transaction the statement is
// repeated once after a wait, by the query and again by the client dataset; what outlasts both
// reaches the caller with the database's deadlock message. Inside a transaction a deadlock is a
// plain error at once. A wait on a held lock ends after the connection's timeout and is handled
// as a deadlock.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <memory>

#include "RelayedSlot.h"
#include "dataaccess/UTrataErroBanco.h"
#include "dataaccess/UUnidadeTrabalho.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "support/DatabaseTroubles.h"
#include "support/ScriptedUi.h"

namespace {

using testsupport::Caught;
using testsupport::ErrorOf;

using dataaccess::TClientDataSetZorv;
using testsupport::ScriptedUi;

// Every run of an update of RegraFormulario counts itself in a session variable, which a
// rollback does not undo.
const QStringList kCountedRuns = {
    QStringLiteral("create trigger ContaExecucoes for RegraFormulario before update as\n"
                   "declare variable r integer;\n"
                   "begin\n"
                   "  r = rdb$set_context('USER_SESSION', 'Execucoes',\n"
                   "        coalesce(cast(rdb$get_context('USER_SESSION', 'Execucoes') as integer), 0) + 1);\n"
                   "end"),
    QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (1, 'original')"),
};

const QString kHolderUpdate = QStringLiteral("update RegraFormulario set Programa = 'segurada' where CodRegra = 1");
const QString kUpdate = QStringLiteral("update RegraFormulario set Programa = 'repetida' where CodRegra = 1");

class Deadlock : public testing::Test {
 protected:
  void TearDown() override {
    dataaccess::EsperaDeadlockMs = 1000;
    EXPECT_EQ(ScriptedUi().dialogs.size(), 0u);
  }

  // Runs of the update on the slot's connection since the last reset.
  int Runs() {
    driver::TSQLQuery q;
    q.SetSQLConnection(&slot_.Connection());
    q.SetSQL(
        QStringLiteral("select coalesce(cast(rdb$get_context('USER_SESSION', 'Execucoes') as integer), 0) "
                       "from rdb$database"));
    q.Open();
    const int runs = static_cast<int>(q.AsLargeInt(0));
    q.Close();
    return runs;
  }
  void ResetRuns() {
    driver::TSQLQuery q;
    q.SetSQLConnection(&slot_.Connection());
    q.SetSQL(QStringLiteral("select rdb$set_context('USER_SESSION', 'Execucoes', null) from rdb$database"));
    q.Open();
    q.Close();
  }
  std::function<void()> ThroughClientDataSet(TClientDataSetZorv* cds) {
    return [cds] {
      cds->SetCommandText(kUpdate);
      cds->Execute();
    };
  }
  std::function<void()> ThroughQuery(TClientDataSetZorv* cds, int* rows = nullptr) {
    return [this, cds, rows] {
      dataaccess::TSQLQueryZorv* query = slot_.QueryOf(cds);
      query->SetSQL(kUpdate);
      const int n = query->ExecSQL();
      if (rows) *rows = n;
    };
  }
  QString Program() {
    return slot_.Column(QStringLiteral("select Programa from RegraFormulario where CodRegra = 1")).value(0);
  }

  testsupport::RelayedSlot slot_{kCountedRuns};
};

TEST_F(Deadlock, RowReleasedByItsHolderIsRepeatedOnceAfterOneSecondAndCompletes) {
  // The real wait of the layer; the statement waits on the lock, then conflicts with the commit.
  ASSERT_EQ(dataaccess::EsperaDeadlockMs, 1000);
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  int rows = -1;
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"execute through the client dataset", ThroughClientDataSet(cds)},
      {"ExecSQL of the layer's query", ThroughQuery(cds, &rows)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot_.Exec(QStringLiteral("update RegraFormulario set Programa = 'original' where CodRegra = 1"));
    ResetRuns();
    testsupport::RowLockHolder holder(slot_.DirectLines(), kHolderUpdate);
    holder.CommitAfter(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    const Caught caught = ErrorOf(c.run);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(caught.className, QString()) << caught.message.toStdString();
    EXPECT_TRUE(holder.Committed());
    EXPECT_EQ(Runs(), 2);
    EXPECT_GE(elapsed, 1000);  // the repetition came after the wait, not at once
    EXPECT_EQ(Program(), QStringLiteral("repetida"));
  }
  EXPECT_EQ(rows, 1);
}

// How a statement meets a row that another transaction holds.
struct LockWait {
  const char* name;
  bool waitOnLocks;
};
void PrintTo(const LockWait& w, std::ostream* os) { *os << w.name; }

class HeldRow : public Deadlock, public testing::WithParamInterface<LockWait> {};

TEST_P(HeldRow, RowThatStaysLockedReachesTheCallerAfterTheRepetitionsOfBothLayers) {
  dataaccess::EsperaDeadlockMs = 50;
  driver::TSQLConnection& connection = slot_.Connection();
  connection.Close();
  if (!GetParam().waitOnLocks)
    connection.Params().replaceInStrings(QStringLiteral("WaitOnLocks=True"), QStringLiteral("WaitOnLocks=False"));
  connection.Params() << QStringLiteral("Connection Timeout=1");
  connection.Open();
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  testsupport::RowLockHolder holder(slot_.DirectLines(), kHolderUpdate);

  driver::TSQLQuery bare;
  bare.SetSQLConnection(&connection);
  bare.SetSQL(kUpdate);
  const QString deadlock = ErrorOf([&] { bare.ExecSQL(); }).message;
  ASSERT_TRUE(dataaccess::ErroDeDeadlock(deadlock)) << deadlock.toStdString();

  struct Case {
    const char* what;
    bool inTransaction;
    std::function<void()> run;
    const char* className;
    int runs;
  };
  const Case cases[] = {
      // The query runs it twice, and the client dataset repeats that whole execution once.
      {"execute through the client dataset", false, ThroughClientDataSet(cds), "EDatabaseError", 4},
      {"ExecSQL of the layer's query", false, ThroughQuery(cds), "EDatabaseError", 2},
      // Inside a transaction: a plain error with the same message, and no repetition.
      {"execute through the client dataset in a transaction", true, ThroughClientDataSet(cds), "Exception", 1},
      {"ExecSQL of the layer's query in a transaction", true, ThroughQuery(cds), "Exception", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRuns();
    if (c.inTransaction) connection.StartTransaction();
    const Caught caught = ErrorOf(c.run);
    if (c.inTransaction) connection.Rollback();
    EXPECT_EQ(caught.className, QString::fromLatin1(c.className));
    EXPECT_EQ(caught.message, deadlock);
    EXPECT_EQ(Runs(), c.runs);
  }
  EXPECT_EQ(Program(), QStringLiteral("original"));

  // Once the holder has committed, the same statement goes through at the first run.
  holder.CommitAfter(std::chrono::milliseconds(0));
  ASSERT_TRUE(testsupport::WaitFor([&] { return holder.Committed(); }));
  ResetRuns();
  EXPECT_EQ(ErrorOf(ThroughClientDataSet(cds)).className, QString());
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(Program(), QStringLiteral("repetida"));
}

INSTANTIATE_TEST_SUITE_P(
    Espera, HeldRow,
    testing::Values(
        // Without waiting on locks, a held row fails every run at once with the deadlock message.
        LockWait{"sem_espera", false},
        // A wait on the lock ends after the connection's timeout with the same message.
        LockWait{"espera_limitada", true}),
    [](const testing::TestParamInfo<LockWait>& info) { return std::string(info.param.name); });

// After a lost connection, the rerun of a unit of work meets the locks that the dead attachment's
// transaction still holds on the server until it notices (a second attachment holds them here).
// The rerun's wait ends after the connection's timeout and is handled as a deadlock: the unit runs
// once more after the wait, then the deadlock reaches the caller as a plain error.
TEST_F(Deadlock, ARerunAfterAReconnectWaitsOnTheLocksLeftBehindOnlyUntilTheTimeout) {
  dataaccess::EsperaDeadlockMs = 50;
  driver::TSQLConnection& connection = slot_.Connection();
  connection.Close();
  connection.Params() << QStringLiteral("Connection Timeout=1");
  connection.Open();
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  int runs = 0;
  dataaccess::TUnidadeTrabalho unidade;
  unidade.Executar = [&] {
    // The first run loses its link.
    if (++runs == 1) slot_.Relay().Cut();
    ThroughClientDataSet(cds)();
    return true;
  };
  std::unique_ptr<testsupport::RowLockHolder> holder;
  testsupport::AnswerErrorDialog(nullptr, [&] {
    holder = std::make_unique<testsupport::RowLockHolder>(slot_.DirectLines(), kHolderUpdate);
    slot_.Relay().Restore();
  });
  const Caught caught = ErrorOf([&] { dataaccess::ExecutaUnidade(&slot_.Window(), &connection, unidade); });
  EXPECT_EQ(caught.className, QStringLiteral("Exception"));
  EXPECT_TRUE(dataaccess::ErroDeDeadlock(caught.message)) << caught.message.toStdString();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
  ScriptedUi().dialogs.clear();
  EXPECT_EQ(Program(), QStringLiteral("original"));

  // Once the locks are gone the same unit goes through.
  ASSERT_TRUE(holder);
  holder->CommitAfter(std::chrono::milliseconds(0));
  ASSERT_TRUE(testsupport::WaitFor([&] { return holder->Committed(); }));
  EXPECT_EQ(dataaccess::ExecutaUnidade(&slot_.Window(), &connection, unidade), dataaccess::TFimUnidade::Concluida);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(Program(), QStringLiteral("repetida"));
}

}  // namespace
