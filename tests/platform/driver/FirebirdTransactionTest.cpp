// Transactions of the Firebird back end, and where failures surface: a failed commit of a
// statement's own transaction is the statement's failure; failures of opening (the first fetch
// included) and of executing surface inside the virtual OpenCursor and ExecSQL, which the data
// access layer overrides. (What commit and rollback let others see is part of the contract every
// back end runs.)
#include <gtest/gtest.h>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "support/EmbeddedDatabase.h"

namespace {

using driver::TSQLConnection;
using driver::TSQLQuery;

int64_t Count(TSQLConnection& c, const QString& where = QString()) {
  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(QStringLiteral("select count(*) from RegraFormulario ") + where);
  q.Open();
  return q.AsLargeInt(0);
}

void Insert(TSQLConnection& c, int code, const QString& programa = QStringLiteral("P")) {
  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (:CodRegra, :Programa)"));
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(code);
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(programa);
  q.ExecSQL();
}

// A commit trigger that refuses to commit a rule named "recusa no commit".
const QStringList kCommitGuard = {
    QStringLiteral("create exception E_COMMIT_RECUSADO 'Gravação recusada na confirmação'"),
    QStringLiteral("create trigger TR_COMMIT on transaction commit as begin\n"
                   "  if (exists(select 1 from RegraFormulario where Programa = 'recusa no commit')) then\n"
                   "    exception E_COMMIT_RECUSADO;\n"
                   "end")};

TEST(FirebirdTransaction, FailedCommitIsReported) {
  testsupport::EmbeddedDatabase db(kCommitGuard);
  TSQLConnection& c = db.Connection();

  // Its own transaction: the insert itself works, the commit fails, the row is gone.
  EXPECT_EQ(testsupport::DatabaseErrorText([&] { Insert(c, 1, QStringLiteral("recusa no commit")); }),
            QStringLiteral("exception 1\nE_COMMIT_RECUSADO\nGravação recusada na confirmação\n"
                           "At trigger 'TR_COMMIT' line: 3, col: 5"));
  EXPECT_FALSE(c.InTransaction());
  EXPECT_EQ(Count(c), 0);

  // An explicit transaction stays open after its failed commit, for the rollback.
  c.StartTransaction();
  Insert(c, 2, QStringLiteral("recusa no commit"));
  EXPECT_THROW(c.Commit(), sysutils::EDatabaseError);
  EXPECT_TRUE(c.InTransaction());
  c.Rollback();
  EXPECT_EQ(Count(c), 0);
}

// What the data access layer does: overrides both operations and relies on every failure of the
// inherited ones surfacing there.
class RecordingQuery : public TSQLQuery {
 public:
  QStringList failures;
  int ExecSQL(bool ExecDirect = false) override {
    try {
      return TSQLQuery::ExecSQL(ExecDirect);
    } catch (const sysutils::EDatabaseError& e) {
      failures << QStringLiteral("ExecSQL: ") + e.Message();
      return 0;
    }
  }

 protected:
  void OpenCursor(bool InfoQuery) override {
    try {
      TSQLQuery::OpenCursor(InfoQuery);
    } catch (const sysutils::EDatabaseError& e) {
      failures << QStringLiteral("OpenCursor: ") + e.Message();
    }
  }
};

TEST(FirebirdTransaction, FailuresSurfaceInsideTheOverriddenOperations) {
  testsupport::EmbeddedDatabase db;
  RecordingQuery q;
  q.SetSQLConnection(&db.Connection());
  // Prepares fine; the division fails while the first row is fetched.
  q.SetSQL(QStringLiteral("select 1 / (select count(*) from RegraFormulario) from rdb$database"));
  q.Open();
  q.SetSQL(QStringLiteral("select * from TabelaQueNaoExiste"));
  q.Open();
  q.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra) values (null)"));
  q.ExecSQL();
  ASSERT_EQ(q.failures.size(), 3);
  EXPECT_EQ(q.failures[0], QStringLiteral("OpenCursor: arithmetic exception, numeric overflow, or string truncation\n"
                                          "Integer divide by zero.  The code attempted to divide an integer value by an integer divisor of zero."));
  EXPECT_TRUE(q.failures[1].startsWith(QStringLiteral("OpenCursor: Dynamic SQL Error\nSQL error code = -204\n"
                                                      "Table unknown\nTABELAQUENAOEXISTE")))
      << q.failures[1].toStdString();
  EXPECT_TRUE(q.failures[2].startsWith(QStringLiteral("ExecSQL: validation error for column")))
      << q.failures[2].toStdString();
  EXPECT_FALSE(q.Active());
}

}  // namespace
