#include "support/SqliteOdbcDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

#include "support/SqlScript.h"

namespace testsupport {

QString SqliteOdbcDriver() { return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"); }

void ConfigureSqlServer(driver::TSQLConnection& c, const QString& host, const QString& database, const QString& password,
                        const QStringList& extra) {
  c.Close();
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

QString SqliteForm(const QString& statement) {
  QString out = statement;
  out.replace(QRegularExpression(QStringLiteral("\\bvarchar\\s*\\(\\s*max\\s*\\)"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("text"));
  return out;
}

SqliteOdbcDatabase::SqliteOdbcDatabase(const QStringList& extra)
    : dir_(QDir::tempPath() + QStringLiteral("/zorv-sqlite-XXXXXX")) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder for the database");
  if (!QFile::exists(SqliteOdbcDriver()))
    throw std::runtime_error("the SQLite ODBC driver (libsqliteodbc) is missing: " + SqliteOdbcDriver().toStdString());
  path_ = dir_.filePath(QStringLiteral("regras.db"));
  connection_ = NewConnection();
  connection_->Open();
  driver::TSQLQuery q;
  q.SetSQLConnection(connection_.get());
  for (const QString& statement : SplitSqlScript(ReadSourceFile(QStringLiteral("db/sqlserver/schema.sql"))) + extra) {
    q.SetSQL(SqliteForm(statement));
    q.ExecSQL();
  }
}

SqliteOdbcDatabase::~SqliteOdbcDatabase() { connection_.reset(); }

std::unique_ptr<driver::TSQLConnection> SqliteOdbcDatabase::NewConnection() const {
  auto c = std::make_unique<driver::TSQLConnection>();
  ConfigureSqlServer(*c, QString(), path_, Password(), {QStringLiteral("ODBC Driver=") + SqliteOdbcDriver()});
  return c;
}

}  // namespace testsupport
