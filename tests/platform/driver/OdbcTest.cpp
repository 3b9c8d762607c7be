// The ODBC back end, run for real through the SQLite ODBC driver, and with the FreeTDS driver
// against loopback ports where no SQL Server answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"

namespace {

using testsupport::DatabaseErrorText;

using driver::TSQLConnection;
using driver::TSQLQuery;

const QString kSqliteDriver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

// The lines the system writes for a SQL Server row, plus the driver a test runs them with.
void ConfigureSqlServer(TSQLConnection& c, const QString& host, const QString& database, const QString& password,
                        const QStringList& extra = {}) {
  c.SetDriverName(QStringLiteral("SQLServer"));
  c.SetGetDriverFunc(QStringLiteral("getSQLDriverSQLServer"));
  c.SetLibraryName(QStringLiteral("dbexpsda.dll"));
  c.SetVendorLib(QStringLiteral("sqloledb.dll"));
  c.SetLoginPrompt(false);
  c.Params() = QStringList{QStringLiteral("User_Name=sa"),        QStringLiteral("Password=") + password,
                           QStringLiteral("BlobSize=-1"),         QStringLiteral("ErrorResourceFile="),
                           QStringLiteral("LocaleCode=0000"),     QStringLiteral("DriverName=SQLServer"),
                           QStringLiteral("HostName=") + host,    QStringLiteral("DataBase=") + database,
                           QStringLiteral("LongStrings=True"),    QStringLiteral("FetchAll=True"),
                           QStringLiteral("Connection Timeout=15")} +
               extra;
}

TEST(Odbc, BindsAndReadsIntegersAndLongTextThroughSqlite) {
  ASSERT_TRUE(QFile::exists(kSqliteDriver)) << "the SQLite ODBC driver (libsqliteodbc) is missing";
  QTemporaryDir dir;
  TSQLConnection c;
  ConfigureSqlServer(c, QString(), dir.filePath(QStringLiteral("regras.db")), QStringLiteral("x"),
                     {QStringLiteral("ODBC Driver=") + kSqliteDriver});
  c.Open();

  TSQLQuery q;
  q.SetSQLConnection(&c);
  q.SetSQL(QStringLiteral("create table Regra (CodRegra integer primary key, Programa varchar(100), ComandoSQL text)"));
  q.ExecSQL();

  const QString longText = QStringLiteral("Validação Ação Produção € ").repeated(4000);  // ~100 000 characters
  q.SetSQL(QStringLiteral("insert into Regra (CodRegra, Programa, ComandoSQL) values (:CodRegra, :Programa, :ComandoSQL)"));
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(2147483647);
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(QStringLiteral("Cadastro ':x'"));
  q.Params().ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(longText);
  EXPECT_EQ(q.ExecSQL(), 1);
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(-5);
  q.Params().ParamByName(QStringLiteral("Programa")).SetNull(driver::TFieldType::ftString);
  q.Params().ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(QString());
  EXPECT_EQ(q.ExecSQL(), 1);

  q.SetSQL(QStringLiteral("select CodRegra, Programa, ComandoSQL from Regra where CodRegra >= :Minimo order by CodRegra"));
  q.Params().ParamByName(QStringLiteral("Minimo")).SetAsInteger(-10);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(0), -5);
  EXPECT_TRUE(q.IsNull(1));
  EXPECT_FALSE(q.IsNull(2));
  EXPECT_EQ(q.AsString(2), QString());
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsLargeInt(0), 2147483647);
  EXPECT_EQ(q.AsString(1), QStringLiteral("Cadastro ':x'"));
  EXPECT_EQ(q.AsString(2), longText);
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();

  // An explicit transaction: rolled back, nothing stays.
  c.StartTransaction();
  q.SetSQL(QStringLiteral("delete from Regra"));
  EXPECT_EQ(q.ExecSQL(), 2);
  c.Rollback();
  EXPECT_FALSE(c.InTransaction());
  q.SetSQL(QStringLiteral("select count(*) from Regra"));
  q.Open();
  EXPECT_EQ(q.AsLargeInt(0), 2);
}

// A loopback socket: listening (the kernel completes the handshake) but nobody ever answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPort() { close(fd_); }
  int Port() const { return port_; }
  // Stops listening: the port refuses from now on.
  void Refuse() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Odbc, UnreachableSqlServerFailsWithinTheLoginTimeout) {
  const QString password = QStringLiteral("S3nh4;Secreta");
  const struct {
    bool silent;
    const char* driverLine;
  } cases[] = {
      {false, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist (SQLSTATE 08S01)"},
      {true, "[FreeTDS][SQL Server]Timeout expired (SQLSTATE HYT00)"},
  };
  for (const auto& k : cases) {
    SilentPort port;
    if (!k.silent) port.Refuse();
    TSQLConnection c;
    ConfigureSqlServer(c, QStringLiteral("127.0.0.1,%1").arg(port.Port()), QStringLiteral("Empresa"), password);
    c.Params().replaceInStrings(QStringLiteral("Connection Timeout=15"), QStringLiteral("Connection Timeout=2"));
    QElapsedTimer timer;
    timer.start();
    const QString text = DatabaseErrorText([&] { c.Open(); });
    const qint64 elapsed = timer.elapsed();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Communication link failure\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(k.driverLine))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source (SQLSTATE 08001)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(password));
    EXPECT_FALSE(c.Connected());
    // Bounded by the login timeout (2 s) and not by the driver's own wait of minutes.
    EXPECT_LT(elapsed, 30000) << (k.silent ? "silent" : "refused");
  }
}

}  // namespace
