// Named parameters in statement texts of either language, the literals a look-up lifts out as
// parameters, and the ODBC connection string built from the lines.
#include <gtest/gtest.h>

#include <functional>

#include "platform/driver/Backend.h"
#include "platform/driver/odbc/OdbcConnection.h"
#include "platform/driver/SqlLiterals.h"

namespace {

using driver::SqlLanguage;

// The languages a row is read in.
enum class In { Firebird, TransactSql, Both };

struct PositionalCase {
  const char* name;
  In in;
  const char* sql;
  const char* sent;
  std::vector<QString> names;
};

void PrintTo(const PositionalCase& c, std::ostream* os) { *os << c.name; }

class NamedParameters : public testing::TestWithParam<PositionalCase> {};

TEST_P(NamedParameters, BecomeMarksOutsideLiteralsNamesAndCommentsOfTheLanguage) {
  const PositionalCase& c = GetParam();
  for (SqlLanguage language : {SqlLanguage::Firebird, SqlLanguage::TransactSql}) {
    if ((c.in == In::Firebird && language != SqlLanguage::Firebird) ||
        (c.in == In::TransactSql && language != SqlLanguage::TransactSql))
      continue;
    SCOPED_TRACE(language == SqlLanguage::Firebird ? "Firebird" : "Transact-SQL");
    const driver::PositionalText p = driver::ToPositional(QString::fromUtf8(c.sql), language);
    EXPECT_EQ(p.text, QString::fromUtf8(c.sent));
    EXPECT_EQ(p.names, c.names);
  }
}

const PositionalCase kPositionalCases[] = {
    {"Plain", In::Both, "select * from t where a = :a and b = :b", "select * from t where a = ? and b = ?", {"a", "b"}},
    {"InALiteral", In::Both, "select ':x' from t where a = :a", "select ':x' from t where a = ?", {"a"}},
    {"DoubledQuote", In::Both, "select 'it''s :x' from t where a=:a", "select 'it''s :x' from t where a=?", {"a"}},
    {"QuotedNameAndLineComment", In::Both, "select \"Col:x\" from t -- :comment\nwhere a = :a",
     "select \"Col:x\" from t -- :comment\nwhere a = ?", {"a"}},
    {"BlockComment", In::Both, "select 1 /* :x\n :y */ from t where b = :b",
     "select 1 /* :x\n :y */ from t where b = ?", {"b"}},
    {"DoubleColon", In::Both, "select a::int from t", "select a::int from t", {}},
    {"Repeated", In::Both, "update t set a = :v, b = :v", "update t set a = ?, b = ?", {"v", "v"}},
    {"AccentsAndFixedField", In::Both, "insert into t values (:Código, :@Empresa)", "insert into t values (?, ?)",
     {"Código", "@Empresa"}},
    // Firebird's alternative quoting: no escapes inside, the closing character then a quote ends it.
    {"QLiteralWithAQuoteInside", In::Firebird, "select 1 from t where Nome = q'{it's :x}' and Cod = :CodCliente",
     "select 1 from t where Nome = q'{it's :x}' and Cod = ?", {"CodCliente"}},
    {"QLiteralWithADoubledQuote", In::Firebird, "select 1 from t where Nome = q'{it''s}' and Cod = :CodCliente",
     "select 1 from t where Nome = q'{it''s}' and Cod = ?", {"CodCliente"}},
    {"QLiteralEveryDelimiter", In::Firebird, "select q'(:a')', q'[:b']', Q'{:c'}', q'<:d'>', q'!:e'!', :f from t",
     "select q'(:a')', q'[:b']', Q'{:c'}', q'<:d'>', q'!:e'!', ? from t", {"f"}},
    {"QLiteralAcrossLines", In::Firebird, "select q'#a\n:b\n#' from t where c = :c",
     "select q'#a\n:b\n#' from t where c = ?", {"c"}},
    // A q-literal that does not close is none: the q is a name and its quote opens an ordinary string.
    {"UnclosedQLiteral", In::Firebird, "select q'{x', :p from t", "select q'{x', ? from t", {"p"}},
    {"QInsideAName", In::Firebird, "select xq'{' || :p || '}' from t", "select xq'{' || ? || '}' from t", {"p"}},
    // On SQL Server q' is a name and a string (an alias in quotes).
    {"QIsANameOnSqlServer", In::TransactSql, "select q'a', :p, 'a' from t", "select q'a', ?, 'a' from t", {"p"}},
    {"QLiteralSpansTheSameText", In::Firebird, "select q'a', :p, 'a' from t", "select q'a', :p, 'a' from t", {}},
    // SQL Server's bracketed names, with ]] inside, and N'...' literals.
    {"BracketedNames", In::TransactSql, "select [a:b], [x]]:y] from t where c = :c",
     "select [a:b], [x]]:y] from t where c = ?", {"c"}},
    {"NationalLiterals", In::TransactSql, "select N'it''s :x', n':y' from t where a = :a",
     "select N'it''s :x', n':y' from t where a = ?", {"a"}},
    // On Firebird "[" is an array's subscript.
    {"SubscriptOnFirebird", In::Firebird, "select arr[:i] from t", "select arr[?] from t", {"i"}},
    // SQL Server nests block comments; Firebird ends one at the first */.
    {"NestedCommentOnSqlServer", In::TransactSql, "select 1 /* a /* b */ :x */ from t where a = :a",
     "select 1 /* a /* b */ :x */ from t where a = ?", {"a"}},
    {"NoNestingOnFirebird", In::Firebird, "select 1 /* a /* b */, :x /* */ from t",
     "select 1 /* a /* b */, ? /* */ from t", {"x"}},
    {"LineCommentEndsAtACarriageReturn", In::Both, "select 1 -- a\r:x\nfrom t where a = :a",
     "select 1 -- a\r?\nfrom t where a = ?", {"x", "a"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NamedParameters, testing::ValuesIn(kPositionalCases),
                         [](const testing::TestParamInfo<PositionalCase>& i) { return std::string(i.param.name); });

// A client dataset's list is made before the text meets a server: it holds the names that either
// language reads, in the order they appear, so that every name the server will ask for can be bound.
TEST(ParamText, ListOfAClientDatasetHoldsWhatEitherLanguageReads) {
  driver::TParams params;
  params.CreateParam(QStringLiteral("x")).SetAsInteger(7);
  // Firebird reads b, x and b; SQL Server reads c, in "s :c", and the rest as an unclosed string.
  params.ParseSQL(QStringLiteral("select [a:b], q'{it's :c}' from t where x = :x and y = :b"));
  QStringList names;
  for (const driver::TParam& p : params) names << p.Name();
  EXPECT_EQ(names, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x")}));
  const driver::TParam* x = params.FindParam(QStringLiteral("x"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->AsInteger(), 7);
}

// Setting the same text again reads it again only where that could change the list: the list
// always ends as the text names its parameters, with the values of the names it keeps.
struct ReparseCase {
  const char* name;
  std::function<void(driver::TParams&)> between;  // what happens to the list between the two reads
  bool transactSqlSecond;                         // the second read is in Transact-SQL
  std::vector<QString> names;                     // the list after the second read
};

class ReadingTheSameTextAgain : public testing::TestWithParam<ReparseCase> {};

TEST_P(ReadingTheSameTextAgain, EndsWithTheListTheTextNames) {
  const QString sql = QStringLiteral("select [a:b] from t where x = :x and y = :y");
  driver::TParams params;
  params.ParseSQL(sql, driver::SqlLanguage::Firebird);
  params.ParamByName(QStringLiteral("x")).SetAsInteger(7);
  GetParam().between(params);
  params.ParseSQL(sql, GetParam().transactSqlSecond ? driver::SqlLanguage::TransactSql : driver::SqlLanguage::Firebird);
  std::vector<QString> names;
  for (const driver::TParam& p : params) names.push_back(p.Name());
  EXPECT_EQ(names, GetParam().names);
  const driver::TParam* x = params.FindParam(QStringLiteral("x"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->AsInteger(), 7);
}

const ReparseCase kReparseCases[] = {
    {"Unchanged", [](driver::TParams&) {}, false, {"b", "x", "y"}},
    {"AfterANameWasAdded", [](driver::TParams& p) { p.CreateParam(QStringLiteral("z")); }, false, {"b", "x", "y"}},
    {"AfterOnlyOneNameWasMadeAgain",
     [](driver::TParams& p) {
       p.Clear();
       p.CreateParam(QStringLiteral("x")).SetAsInteger(7);
     },
     false,
     {"b", "x", "y"}},
    {"InTheOtherLanguage", [](driver::TParams&) {}, true, {"x", "y"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadingTheSameTextAgain, testing::ValuesIn(kReparseCases),
                         [](const testing::TestParamInfo<ReparseCase>& i) { return std::string(i.param.name); });

struct LiftCase {
  const char* name;
  const char* sql;
  const char* lifted;  // nullptr: nothing is lifted
  std::vector<QString> literals;
};

class LiftedLiterals : public testing::TestWithParam<LiftCase> {};

TEST_P(LiftedLiterals, OnlyPlainComparisonsOfAColumnWithATextAreLifted) {
  const LiftCase& c = GetParam();
  const std::optional<driver::LiftedText> lifted = driver::LiftLiterals(QString::fromUtf8(c.sql));
  if (c.lifted == nullptr) {
    EXPECT_FALSE(lifted.has_value()) << lifted->text.toStdString();
    return;
  }
  ASSERT_TRUE(lifted.has_value());
  EXPECT_EQ(lifted->text, QString::fromUtf8(c.lifted));
  EXPECT_EQ(lifted->literals, c.literals);
}

const LiftCase kLiftCases[] = {
    {"LookUpByCodeAndName",
     "Select NomeParametro From RegraFormularioParametro\n Where CodRegra = 7\n   and NomeParametro = 'Cliente'",
     "Select NomeParametro From RegraFormularioParametro\n Where CodRegra = 7\n   and NomeParametro = ?",
     {"Cliente"}},
    {"DoubledQuoteAndAccents", "select 1 from t where a = 'Ação d''água' and b = 'x' order by 1",
     "select 1 from t where a = ? and b = ? order by 1", {"Ação d'água", "x"}},
    {"QualifiedAndQuotedColumns", "select 1 from t x where x.\"Nome\" = '' or \"T\".b='q'",
     "select 1 from t x where x.\"Nome\" = ? or \"T\".b=?", {"", "q"}},
    {"CommentsAndCaseOfKeywords", "SELECT a FROM t /* a = 'no' */ WHERE a = 'yes' -- b = 'no'\n",
     "SELECT a FROM t /* a = 'no' */ WHERE a = ? -- b = 'no'\n", {"yes"}},
    {"NotASelect", "update t set a = 'x' where b = 'y'", nullptr, {}},
    {"AlreadyWithParameters", "select 1 from t where a = :a and b = 'y'", nullptr, {}},
    {"AlreadyWithMarks", "select 1 from t where a = ? and b = 'y'", nullptr, {}},
    {"InTheSelectList", "select 'x' from t", nullptr, {}},
    {"OtherOperators", "select 1 from t where a <> 'x' or a >= 'y' or a like 'z%' or a in ('w')", nullptr, {}},
    {"PartOfAnExpression", "select 1 from t where a = 'x' || b or c = 'y' collate pt_br", nullptr, {}},
    {"ValueFirst", "select 1 from t where 'x' = a", nullptr, {}},
    {"NotRightAfterWhereAndOr", "select 1 from t where (a = 'x') or upper(b) = 'y'", nullptr, {}},
    {"IntroducerOrHexLiteral", "select 1 from t where a = _win1252 'x' or b = x'41'", nullptr, {}},
    {"GluedIntroducerIsNotReadAtAll", "select 1 from t where a = _utf8'x' and b = 'y'", nullptr, {}},
    {"AlternativeQuoting", "select 1 from t where a = q'{it's}' and b = 'y'", nullptr, {}},
    {"UnclosedQuote", "select 1 from t where a = 'x", nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LiftedLiterals, testing::ValuesIn(kLiftCases),
                         [](const testing::TestParamInfo<LiftCase>& info) { return std::string(info.param.name); });

TEST(ParamText, ConnectionStringQuotesValuesThatCouldAddFields) {
  const QStringList lines = {QStringLiteral("User_Name=sa"), QStringLiteral("Password=x;Driver={evil}"),
                             QStringLiteral("DriverName=SQLServer"), QStringLiteral("HostName=srv,1533"),
                             QStringLiteral("DataBase=Empresa"), QStringLiteral("Connection Timeout=15")};
  EXPECT_EQ(driver::odbc::ConnectionString(lines),
            QStringLiteral("Driver=FreeTDS;Server=srv;Port=1533;Database=Empresa;UID=sa;PWD={x;Driver={evil}}};"
                           "ClientCharset=CP1252;TDS_Version=7.4"));
  EXPECT_EQ(driver::odbc::LoginTimeout(lines), 15);
  EXPECT_EQ(driver::odbc::LoginTimeout({QStringLiteral("Connection Timeout=abc")}), 15);

  const QStringList other = {QStringLiteral("HostName=srv\\inst"), QStringLiteral("ODBC Driver=/x/libsqlite3odbc.so"),
                             QStringLiteral("DataBase=/tmp/a.db"), QStringLiteral("User_Name=")};
  EXPECT_EQ(driver::odbc::ConnectionString(other),
            QStringLiteral("Driver=/x/libsqlite3odbc.so;Server=srv\\inst;Database=/tmp/a.db;UID=;PWD="));
  EXPECT_EQ(driver::odbc::ConnectionString({QStringLiteral("ConnectionString=DSN=x;UID=y")}), QStringLiteral("DSN=x;UID=y"));
}

}  // namespace
