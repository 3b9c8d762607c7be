// Text through the Firebird back end: CHAR trimming, named parameters against literals and
// comments, unbound parameters. (Portuguese text and characters the code page cannot hold are part
// of the contract every back end runs.)
#include <gtest/gtest.h>

#include <memory>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "support/EmbeddedDatabase.h"

namespace {

using driver::TSQLQuery;

TEST(FirebirdText, ColonInsideLiteralsAndCommentsIsNoParameter) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("select 'hora 10:30 :nao' as Texto, /* :x */ cast(:Valor as integer) as Valor -- :y\n"
                          "from rdb$database"));
  ASSERT_EQ(q.Params().Count(), 1);
  q.Params().ParamByName(QStringLiteral("Valor")).SetAsInteger(42);
  q.Open();
  EXPECT_EQ(q.AsString(0), QStringLiteral("hora 10:30 :nao"));
  EXPECT_EQ(q.AsLargeInt(1), 42);
}

TEST(FirebirdText, UnboundParameterIsAnErrorNamingIt) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("update RegraFormulario set Programa = :Programa where CodRegra = :CodRegra"));
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(QStringLiteral("x"));
  EXPECT_EQ(testsupport::DatabaseErrorText([&] { q.ExecSQL(); }), QStringLiteral("Nenhum valor para o parâmetro 'CodRegra'"));
  // A NULL given on purpose is a value.
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetNull(driver::TFieldType::ftInteger);
  EXPECT_EQ(q.ExecSQL(), 0);
}

TEST(FirebirdText, CharValuesLoseTheirPaddingWithTrimChar) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("select cast('Ação' as char(10)) as Fixo, cast('Ação  ' as varchar(10)) as Variavel"
                          " from rdb$database"));
  q.Open();
  EXPECT_EQ(q.AsString(0), QStringLiteral("Ação"));
  EXPECT_EQ(q.AsString(1), QStringLiteral("Ação  "));  // only CHAR is trimmed
}

}  // namespace
