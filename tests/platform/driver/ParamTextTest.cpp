// Named parameters in statement texts, and the ODBC connection string built from the lines.
#include <gtest/gtest.h>

#include "platform/driver/Backend.h"
#include "platform/driver/OdbcConnection.h"

namespace {

struct PositionalCase {
  const char* sql;
  const char* sent;
  std::vector<QString> names;
};

TEST(ParamText, NamedParametersBecomeMarksOutsideLiteralsAndComments) {
  const PositionalCase cases[] = {
      {"select * from t where a = :a and b = :b", "select * from t where a = ? and b = ?", {"a", "b"}},
      {"select ':x' from t where a = :a", "select ':x' from t where a = ?", {"a"}},
      {"select 'it''s :x' from t where a=:a", "select 'it''s :x' from t where a=?", {"a"}},
      {"select \"Col:x\" from t -- :comment\nwhere a = :a", "select \"Col:x\" from t -- :comment\nwhere a = ?", {"a"}},
      {"select 1 /* :x\n :y */ from t where b = :b", "select 1 /* :x\n :y */ from t where b = ?", {"b"}},
      {"select a::int from t", "select a::int from t", {}},
      {"update t set a = :v, b = :v", "update t set a = ?, b = ?", {"v", "v"}},
      {"insert into t values (:Código, :@Empresa)", "insert into t values (?, ?)", {"Código", "@Empresa"}},
  };
  for (const auto& c : cases) {
    const driver::PositionalText p = driver::ToPositional(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.text, QString::fromUtf8(c.sent)) << c.sql;
    EXPECT_EQ(p.names, c.names) << c.sql;
  }
}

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
