// Damaged catalogue files: any bytes given as the catalogue either read or raise EDatabaseError
// naming the file; nothing else may happen (no crash, no hang, no other exception).
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

#include "platform/catalog/CatalogQuery.h"
#include "platform/sysutils/Exception.h"

#define CHECK(cond) \
  if (!(cond)) __builtin_trap()

namespace {

QString InputPath() {
  static const QString path = [] {
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/zorv-catalog-fuzz-%2.mdb").arg(dir).arg(::getpid());
  }();
  return path;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void Read(const QString& path, const QString& sql) {
  catalog::TADOQuery q;
  q.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
  q.SetSQL(sql);
  try {
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      for (int i = 0; i < q.FieldCount(); ++i) {
        (void)q.Field(i)->AsString();
        try {
          (void)q.Field(i)->AsInteger();
        } catch (const sysutils::EDatabaseError&) {
        }
      }
  } catch (const sysutils::EDatabaseError& e) {
    CHECK(e.Message().contains(path) || e.Message().startsWith(QStringLiteral("Comando")));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (qInstallMessageHandler(Quiet), true);
  (void)quiet;
  const QString path = InputPath();
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  Read(path, QStringLiteral("Select * From Conexoes order By NomeConexao"));
  Read(path, QStringLiteral("Select * From Conexoes\r\nWhere NomeConexao = 'a'"));
  Read(path, QStringLiteral("Select * From MSysObjects order By Id"));
  return 0;
}
