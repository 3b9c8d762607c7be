#include "support/EmbeddedDatabase.h"

#include <QFile>
#include <stdexcept>

#include "support/FirebirdSetup.h"

namespace testsupport {

namespace {
const QString kUser = QStringLiteral("SYSDBA");
}

EmbeddedDatabase::EmbeddedDatabase(const QStringList& extra) : dir_(QDir::tempPath() + QStringLiteral("/zorv-fdb-XXXXXX")) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder for the database");
  path_ = dir_.filePath(QStringLiteral("regras.fdb"));
  CopySchemaTemplate(path_);
  RunStatements(path_, true, kUser, QString(), extra);
  connection_ = NewConnection();
  connection_->Open();
}

EmbeddedDatabase::~EmbeddedDatabase() {
  connection_.reset();
  QFile::remove(path_);
}

QStringList EmbeddedDatabase::Lines() const { return InterbaseLines(QString(), path_, kUser, QString()); }

std::unique_ptr<driver::TSQLConnection> EmbeddedDatabase::NewConnection() const {
  auto c = std::make_unique<driver::TSQLConnection>();
  ConfigureInterbase(*c, QString(), path_, kUser, QString());
  return c;
}

int EmbeddedDatabase::Exec(const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(connection_.get());
  q.SetSQL(sql);
  return q.ExecSQL();
}

}  // namespace testsupport
