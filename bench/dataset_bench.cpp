// The client dataset engine against plain code doing the same work.
//
// packet_ratio: saving and loading a 200,000-row packet of rule-like rows (an integer and four
// texts of 20, 40, 100 and 60 characters) against writing and reading the same number of bytes
// with plain stdio calls. Target: at most 3. Saving replaces the file safely (a temporary file,
// flushed to disk with fdatasync, renamed over the target), which plain writes do not do;
// packet_ratio_same_sync therefore also shows the ratio against plain writes that take the same
// two steps.
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "BenchRegistry.h"
#include "platform/dataset/DBClient.h"

namespace {

constexpr int kRows = 200000;

// Texts of the given length, varying from row to row, with some accented letters as real rule
// names and messages have.
QString Text(int row, int length, char16_t seed) {
  QString s(length, QChar(u'a'));
  for (int i = 0; i < length; ++i) s[i] = QChar(static_cast<char16_t>(u'a' + (row * 7 + i * 3 + seed) % 26));
  s[length / 2] = QChar(u'ç');
  return s;
}

void FillRuleRows(dataset::TClientDataSet& ds) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(QStringLiteral("CodRegra"), driver::TFieldType::ftInteger);
  ds.FieldDefs().Add(QStringLiteral("Programa"), driver::TFieldType::ftString, 100);
  ds.FieldDefs().Add(QStringLiteral("NomeRegra"), driver::TFieldType::ftString, 200);
  ds.FieldDefs().Add(QStringLiteral("Observacoes"), driver::TFieldType::ftString, 200);
  ds.FieldDefs().Add(QStringLiteral("MensagemValidacao"), driver::TFieldType::ftString, 200);
  ds.CreateDataSet();
  for (int r = 0; r < kRows; ++r) {
    ds.Append();
    ds.Fields(0)->SetAsInteger(r + 1);
    ds.Fields(1)->SetAsString(Text(r, 20, 1));
    ds.Fields(2)->SetAsString(Text(r, 40, 2));
    ds.Fields(3)->SetAsString(Text(r, 100, 3));
    ds.Fields(4)->SetAsString(Text(r, 60, 4));
    ds.Post();
  }
}

void PlainWrite(const QByteArray& path, const std::vector<char>& bytes) {
  std::FILE* f = std::fopen(path.constData(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    throw std::runtime_error("plain write failed");
}

// The same bytes written the safe way: a temporary file, fdatasync, rename over the target.
void PlainSafeWrite(const QByteArray& path, const std::vector<char>& bytes) {
  const QByteArray temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.constData(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0 ||
      fdatasync(fileno(f)) != 0 || std::fclose(f) != 0 || std::rename(temporary.constData(), path.constData()) != 0)
    throw std::runtime_error("plain safe write failed");
}

void PlainRead(const QByteArray& path, std::vector<char>& bytes) {
  std::FILE* f = std::fopen(path.constData(), "rb");
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    throw std::runtime_error("plain read failed");
}

}  // namespace

ZORV_BENCH(dataset_packet) {
  QTemporaryDir dir;
  const QString packetFile = dir.filePath(QStringLiteral("regras_RegraCab.ini"));
  const QByteArray plainFile = QFile::encodeName(dir.filePath(QStringLiteral("plain.bin")));

  dataset::TClientDataSet rows, loaded;
  FillRuleRows(rows);
  const double save = bench::BestSeconds(5, [&] { rows.SaveToFile(packetFile); });
  const double load = bench::BestSeconds(5, [&] {
    loaded.Close();
    loaded.LoadFromFile(packetFile);
  });
  if (loaded.RecordCount() != kRows) throw std::runtime_error("packet lost rows");

  std::vector<char> bytes(static_cast<size_t>(QFile(packetFile).size()), 'x');
  const double write = bench::BestSeconds(5, [&] { PlainWrite(plainFile, bytes); });
  const double read = bench::BestSeconds(5, [&] { PlainRead(plainFile, bytes); });
  const double safeWrite = bench::BestSeconds(5, [&] { PlainSafeWrite(plainFile, bytes); });

  report("packet_mb", static_cast<double>(bytes.size()) / (1024.0 * 1024.0));
  report("packet_save_ms", save * 1000);
  report("packet_load_ms", load * 1000);
  report("plain_write_ms", write * 1000);
  report("plain_read_ms", read * 1000);
  report("plain_safe_write_ms", safeWrite * 1000);
  report("packet_ratio", (save + load) / (write + read));
  report("packet_ratio_same_sync", (save + load) / (safeWrite + read));
}
