// Text through the Firebird back end: CHAR trimming, named parameters against literals and
// comments as the server itself reads them, unbound parameters. (Portuguese text and characters
// the code page cannot hold are part of the contract every back end runs.)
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

// A look-up's compared text lifted out as a parameter (in a transaction) must fit the column in
// characters as the server counts them: in a multi-byte connection set a text longer than the
// column can still fit its length in bytes. It answers no row, as the text written in the
// statement does, and no error.
TEST(FirebirdText, ALookUpLongerThanTheColumnAnswersNoRowInEveryCharacterSet) {
  testsupport::EmbeddedDatabase db;
  db.Exec(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro) values (1, 'Ação')"));
  for (const char* set : {"WIN1252", "UTF8"}) {
    SCOPED_TRACE(set);
    std::unique_ptr<driver::TSQLConnection> c = db.NewConnection();
    c->Params().replaceInStrings(QStringLiteral("ServerCharSet=WIN1252"), QStringLiteral("ServerCharSet=") + set);
    c->Open();
    c->StartTransaction();
    auto found = [&c](const QString& nome) {
      TSQLQuery q;
      q.SetSQLConnection(c.get());
      q.SetSQL(QStringLiteral("select count(*) from RegraFormularioParametro where NomeParametro = '%1'").arg(nome));
      q.Open();
      return q.AsLargeInt(0);
    };
    EXPECT_EQ(found(QStringLiteral("Ação")), 1);
    EXPECT_EQ(found(QString(101, QLatin1Char('a'))), 0);
    EXPECT_EQ(found(QString(100, QChar(0x00C7))), 0);
    EXPECT_EQ(found(QString(101, QChar(0x00C7))), 0);
    EXPECT_EQ(found(QStringLiteral("Ação")), 1);
    c->Commit();
  }
}

// Firebird's own reader decides where its literals and comments end; the driver reads the same
// text the same way, or a parameter inside a literal would become a mark (and the other way round).
// Each row is a value selected from rdb$database: what the server answers, and the parameters the
// driver found in it (bound to "b").
struct ServerReading {
  const char* name;
  const char* expression;
  int params;
  const char* value;
};

void PrintTo(const ServerReading& r, std::ostream* os) { *os << r.name; }

class FirebirdReading : public testing::TestWithParam<ServerReading> {
 protected:
  static void SetUpTestSuite() { db_ = std::make_unique<testsupport::EmbeddedDatabase>(); }
  static void TearDownTestSuite() { db_.reset(); }
  static std::unique_ptr<testsupport::EmbeddedDatabase> db_;
};

std::unique_ptr<testsupport::EmbeddedDatabase> FirebirdReading::db_;

TEST_P(FirebirdReading, LiteralsAndCommentsEndWhereTheServerEndsThem) {
  const ServerReading& r = GetParam();
  TSQLQuery q;
  q.SetSQLConnection(&db_->Connection());
  q.SetSQL(QStringLiteral("select %1 as V from rdb$database").arg(QString::fromUtf8(r.expression)));
  ASSERT_EQ(q.Params().Count(), r.params);
  for (driver::TParam& p : q.Params()) p.SetAsString(QStringLiteral("b"));
  q.Open();
  EXPECT_EQ(q.AsString(0), QString::fromUtf8(r.value));
}

const ServerReading kReadings[] = {
    {"QLiteralWithAQuoteAndAColon", "q'{it's :x}'", 0, "it's :x"},
    {"QLiteralThenAParameter", "q'(a)' || cast(:p as varchar(5))", 1, "ab"},
    {"QLiteralOfAQuote", "q'<'>'", 0, "'"},
    {"QLiteralEndsAtTheFirstClosingCharacterAndQuote", "q'!a!!' || cast(:p as varchar(5)) || '!'", 1, "a!b!"},
    {"LineCommentEndsAtACarriageReturn", "'a' -- c\r|| cast(:p as varchar(5))\n", 1, "ab"},
    {"BlockCommentsDoNotNest", "'a' /* /* */ || cast(:p as varchar(5)) /* */", 1, "ab"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FirebirdReading, testing::ValuesIn(kReadings),
                         [](const testing::TestParamInfo<ServerReading>& i) { return std::string(i.param.name); });

}  // namespace
