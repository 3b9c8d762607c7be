// Loads one packet file as an import does (TClientDataSet::LoadFromFile), for the test that measures
// the memory a load takes. Prints "antes=<resident bytes just before the load>", then
// "registros=<rows>" or "erro=<message>", then "pico=<the peak of resident bytes>", as the system
// counts them for this program's own memory since it started. (The peak that a parent reads when
// its child ends is no use here: Linux carries the parent's own peak into it.)
//
//   packet_load_probe <file>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>

#include "platform/dataset/DBClient.h"
#include "platform/sysutils/Exception.h"

namespace {

// A figure of the process's memory in bytes (Linux; "VmRSS:" now, "VmHWM:" the peak), 0 when unknown.
long long MemoryBytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: packet_load_probe <arquivo>\n");
    return 2;
  }
  const QString file = QFile::decodeName(argv[1]);
  dataset::TClientDataSet ds;
  std::printf("antes=%lld\n", MemoryBytes("VmRSS:"));
  std::fflush(stdout);
  try {
    ds.LoadFromFile(file);
    std::printf("registros=%d\n", ds.RecordCount());
  } catch (const sysutils::Exception& e) {
    std::printf("erro=%s\n", e.Message().toUtf8().constData());
  }
  std::printf("pico=%lld\n", MemoryBytes("VmHWM:"));
  return 0;
}
