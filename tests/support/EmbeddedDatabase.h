#pragma once
// A fresh embedded Firebird database per test, created from db/firebird/schema.sql in a temporary
// folder that goes away with the fixture, and a TSQLConnection on it configured exactly as the
// system configures an InterBase catalogue row with an empty server name ("DataBase=:path").
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/driver/SqlExpr.h"

namespace testsupport {

class EmbeddedDatabase {
 public:
  // extra: statements run after the schema (triggers, test tables).
  explicit EmbeddedDatabase(const QStringList& extra = {});
  ~EmbeddedDatabase();
  EmbeddedDatabase(const EmbeddedDatabase&) = delete;
  EmbeddedDatabase& operator=(const EmbeddedDatabase&) = delete;

  const QString& Path() const { return path_; }
  // The parameter lines of the connection.
  QStringList Lines() const;
  // The fixture's connection, open.
  driver::TSQLConnection& Connection() { return *connection_; }
  // Another connection to the same file (another attachment), configured and closed.
  std::unique_ptr<driver::TSQLConnection> NewConnection() const;
  // Runs a statement on the fixture's connection.
  int Exec(const QString& sql);

 private:
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<driver::TSQLConnection> connection_;
};

}  // namespace testsupport
