#pragma once
// Catalogue files for tests: written with our Jet writer into a temporary folder, and read back
// through the catalogue query.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/JetWriter.h"

namespace catalogtest {

inline QString ConnectionString(const QString& path) {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
         QStringLiteral(";Persist Security Info=False");
}

// The real Access 2003 files kept with the tests.
inline QString AccessFile(const QString& name) { return QStringLiteral(ZORV_CATALOG_TEST_DATA "/") + name; }

class TempCatalog {
 public:
  QString Path(const QString& name = QStringLiteral("Zorv2003.mdb")) const { return dir_.filePath(name); }
  QString Write(const std::vector<catalog::TJetTableDef>& tables,
                const QString& name = QStringLiteral("Zorv2003.mdb")) {
    return WriteBytes(catalog::BuildJetDatabase(tables), name);
  }
  QString WriteBytes(const QByteArray& bytes, const QString& name) {
    QFile f(Path(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return Path(name);
  }

 private:
  QTemporaryDir dir_;
};

// Runs the statement and returns one column of every row as text ("<NULL>" for NULL).
inline QStringList Select(const QString& path, const QString& sql, const QString& column) {
  catalog::TADOQuery q;
  q.SetConnectionString(ConnectionString(path));
  q.SetSQL(sql);
  q.Open();
  QStringList values;
  for (q.First(); !q.Eof(); q.Next()) {
    catalog::TField* f = q.FieldByName(column);
    values << (f->IsNull() ? QStringLiteral("<NULL>") : f->AsString());
  }
  return values;
}

struct ProcessResult {
  int exitCode = -1;
  QByteArray out, err;
};

inline ProcessResult RunProcess(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  p.waitForStarted();
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

}  // namespace catalogtest
