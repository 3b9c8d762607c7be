// A query that alternates a few texts inside an explicit transaction keeps their prepared
// statements until the transaction ends: each run still binds its own values and reads its own
// rows, and after the commit or rollback no kept statement holds a table (a table the query wrote
// to can be dropped on the same connection).
#include <gtest/gtest.h>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/EmbeddedDatabase.h"

namespace {

using driver::TSQLQuery;

const QString kInsert = QStringLiteral("insert into Reuso (Codigo, Nome) values (:Codigo, :Nome)");
const QString kUpdate = QStringLiteral("update Reuso set Nome = :Nome where Codigo = :Codigo");

QString Lookup(int codigo) { return QStringLiteral("select Nome from Reuso where Codigo = %1").arg(codigo); }

TEST(StatementReuse, AlternatingTextsInATransactionBindAndReadTheirOwnValues) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    testsupport::EmbeddedDatabase db({QStringLiteral("create table Reuso (Codigo integer not null primary key, Nome varchar(20))"),
                                      QStringLiteral("create table Outra (Codigo integer)")});
    driver::TSQLConnection& c = db.Connection();
    TSQLQuery q;
    q.SetSQLConnection(&c);
    c.StartTransaction();
    for (int i = 1; i <= 30; ++i) {
      q.SetSQL(Lookup(i));
      q.Open();
      ASSERT_TRUE(q.Eof()) << i;
      q.Close();
      q.SetSQL(kInsert);
      q.Params().ParamByName(QStringLiteral("Codigo")).SetAsInteger(i);
      q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("n%1").arg(i));
      EXPECT_EQ(q.ExecSQL(), 1);
      q.SetSQL(kUpdate);
      q.Params().ParamByName(QStringLiteral("Codigo")).SetAsInteger(i - 1);
      q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("m%1").arg(i - 1));
      EXPECT_EQ(q.ExecSQL(), i > 1 ? 1 : 0);
      q.SetSQL(Lookup(i - 1));
      q.Open();
      EXPECT_EQ(q.Eof() ? QStringLiteral("<none>") : q.AsString(0), i > 1 ? QStringLiteral("m%1").arg(i - 1) : QStringLiteral("<none>"));
      q.Close();
    }
    // The query's last text is on another table, so only kept statements could hold Reuso.
    q.SetSQL(QStringLiteral("select count(*) from Outra"));
    q.Open();
    q.Close();
    if (commit) c.Commit();
    else c.Rollback();

    TSQLQuery ddl;
    ddl.SetSQLConnection(&c);
    ddl.SetSQL(QStringLiteral("drop table Reuso"));
    EXPECT_NO_THROW(ddl.ExecSQL());
  }
}

TEST(StatementReuse, AClosedConnectionDropsTheKeptStatements) {
  testsupport::EmbeddedDatabase db({QStringLiteral("create table Reuso (Codigo integer not null primary key, Nome varchar(20))")});
  driver::TSQLConnection& c = db.Connection();
  TSQLQuery q;
  q.SetSQLConnection(&c);
  c.StartTransaction();
  q.SetSQL(kInsert);
  q.Params().ParamByName(QStringLiteral("Codigo")).SetAsInteger(1);
  q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("a"));
  q.ExecSQL();
  q.SetSQL(Lookup(1));
  c.Close();  // the transaction goes with the attachment
  c.Open();
  q.SetSQL(kInsert);  // prepared anew on the new attachment
  q.Params().ParamByName(QStringLiteral("Codigo")).SetAsInteger(2);
  q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("b"));
  EXPECT_EQ(q.ExecSQL(), 1);
  q.SetSQL(QStringLiteral("select list(Codigo) from Reuso"));
  q.Open();
  EXPECT_EQ(q.AsString(0), QStringLiteral("2"));
}

}  // namespace
