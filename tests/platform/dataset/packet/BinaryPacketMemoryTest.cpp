// What a binary packet may make a load keep in memory. A NULL costs two bits in a record but a
// whole slot in a row, and a text of the code page grows up to three times in UTF-8, so a small
// crafted packet could ask for rows many times its size: a load refuses a packet whose rows would
// need more than four times its bytes (at least 16 MiB, far above any rule export) before it
// allocates them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QtEndian>
#include <cstdio>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fixtures.h"
#include "platform/dataset/packet/BinaryPacket.h"
#include "support/CaughtError.h"

using namespace dataset;
using namespace dataset_test;

namespace {

class BinaryPacketMemory : public PacketFolder {};

template <typename T>
void Append(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian<T>(value, bytes);
  out.append(bytes, sizeof(T));
}

// The shape of a wide packet: Largeint fields G000, G001, ... all NULL or all holding their
// number, after an optional text field whose values are 255 euro signs (one byte each in the code
// page, three in UTF-8).
struct Shape {
  int largeints = 100;
  bool values = false;
  bool euroText = false;
};

QByteArray WidePacket(const Shape& shape, uint32_t records) {
  QByteArray fields;
  int fieldCount = 0;
  if (shape.euroText) {
    fields += QByteArray("\x05Texto");
    Append<uint16_t>(fields, 1);     // a one-byte length prefix
    Append<uint16_t>(fields, 0x49);  // varying text of the code page
    Append<uint16_t>(fields, 0);
    Append<uint16_t>(fields, 1);
    fields += QByteArray("\x05WIDTH");
    Append<uint16_t>(fields, 2);
    Append<uint16_t>(fields, 2);
    Append<uint16_t>(fields, 255);
    ++fieldCount;
  }
  for (int g = 0; g < shape.largeints; ++g) {
    fields += '\x04' + QStringLiteral("G%1").arg(g, 3, 10, QLatin1Char('0')).toLatin1();
    Append<uint16_t>(fields, 8);
    Append<uint16_t>(fields, 1);
    Append<uint16_t>(fields, 0);
    Append<uint16_t>(fields, 0);
    ++fieldCount;
  }
  Append<uint16_t>(fields, 0);  // no dataset properties

  QByteArray record(1 + (fieldCount + 3) / 4, '\0');
  for (int f = shape.euroText ? 1 : 0; f < fieldCount; ++f)
    if (!shape.values) record[1 + f / 4] = static_cast<char>(record[1 + f / 4] | (1 << (f % 4 * 2)));
  if (shape.euroText) record += '\xFF' + QByteArray(255, '\x80');
  if (shape.values)
    for (int g = 0; g < shape.largeints; ++g) Append<int64_t>(record, g);

  QByteArray packet(kBinaryPacketSignature, 4);
  Append<int32_t>(packet, 1);
  Append<int32_t>(packet, 24);
  Append<uint16_t>(packet, static_cast<uint16_t>(fieldCount));
  Append<uint32_t>(packet, records);
  Append<uint32_t>(packet, 3);
  Append<uint16_t>(packet, static_cast<uint16_t>(24 + fields.size()));
  return packet + fields + record.repeated(static_cast<qsizetype>(records));
}

QString Refusal(const QString& file, const char* problem) {
  return QStringLiteral("Pacote de dados inválido no arquivo '%1': %2.").arg(file, QString::fromUtf8(problem));
}

struct BudgetCase {
  const char* name;
  Shape shape;
  uint32_t records;
  const char* problem;  // nullptr: the packet loads
};

const BudgetCase kBudgets[] = {
    // 1,041,326 bytes whose rows would take 33 MB: past the 16 MiB that any packet may use.
    {"NullRecordsPastTheLeastBudget", {100, false, false}, 40000,
     "os registros ocupariam mais de 16777216 bytes na memória, o limite para um pacote de 1041326 bytes"},
    {"NullRecordsWithinTheLeastBudget", {100, false, false}, 1000, nullptr},
    // Past 16 MiB, but rows about the size of the records.
    {"ValuesInEveryField", {100, true, false}, 21000, nullptr},
    // The fixed parts fit; the texts, three times longer in UTF-8, do not.
    {"TextsThatGrowPastTheBudget", {100, false, true}, 20000,
     "os registros ocupariam mais de 22645408 bytes na memória, o limite para um pacote de 5661352 bytes"},
};

class BinaryPacketBudget : public BinaryPacketMemory, public ::testing::WithParamInterface<BudgetCase> {};

// Through the import's way (a file read in pieces) and with every record checked first: the same
// answer.
TEST_P(BinaryPacketBudget, PacketsWhoseRowsWouldOutgrowTheirSizeAreRefused) {
  const BudgetCase& c = GetParam();
  const QByteArray packet = WidePacket(c.shape, c.records);
  const QString file = Path(QStringLiteral("largo_RegraParam.ini"));
  ASSERT_NO_FATAL_FAILURE(WriteAll(file, packet));
  TClientDataSet ds;
  const testsupport::Caught loaded = testsupport::ErrorOf([&] { ds.LoadFromFile(file); });
  const testsupport::Caught checked = testsupport::ErrorOf(
      [&] { DecodeBinaryPacketCheckedFirst(packet.constData(), static_cast<size_t>(packet.size()), file); });
  if (c.problem) {
    EXPECT_EQ(loaded.className, QStringLiteral("EDBClient"));
    EXPECT_EQ(loaded.message, Refusal(file, c.problem));
    EXPECT_EQ(checked.message, Refusal(file, c.problem));
    EXPECT_FALSE(ds.Active());
    return;
  }
  EXPECT_EQ(loaded.message, QString());
  EXPECT_EQ(checked.message, QString());
  ASSERT_EQ(ds.RecordCount(), static_cast<int>(c.records));
  ds.Last();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("G042"))->IsNull(), !c.shape.values);
  if (c.shape.values) {
    EXPECT_EQ(ds.FieldByName(QStringLiteral("G042"))->AsLargeInt(), 42);
  }
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketBudget, ::testing::ValuesIn(kBudgets),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// The lines the probe printed: antes, the outcome, pico.
QList<QByteArray> RunProbe(const QString& file) {
  QProcess probe;
  probe.start(QStringLiteral(PACKET_LOAD_PROBE_PATH), {file});
  if (!probe.waitForFinished(120000)) {
    ADD_FAILURE() << "the probe did not finish";
    probe.kill();
    probe.waitForFinished();
  } else if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
    ADD_FAILURE() << "the probe failed: " << probe.readAllStandardError().constData();
  }
  return probe.readAllStandardOutput().trimmed().split('\n');
}

// The packet of 800,000 records of 100 NULL Largeint fields (20.8 MB) once took 647 MB to import.
TEST_F(BinaryPacketMemory, LoadingACraftedPacketPeaksAtMostAtFourTimesItsSize) {
  const QString file = Path(QStringLiteral("nulos_RegraParam.ini"));
  const QByteArray packet = WidePacket(Shape{}, 800000);
  ASSERT_EQ(packet.size(), 20801326);
  ASSERT_NO_FATAL_FAILURE(WriteAll(file, packet));
  const QList<QByteArray> lines = RunProbe(file);
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').constData();
  ASSERT_TRUE(lines[0].startsWith("antes=") && lines[2].startsWith("pico=")) << lines.join('\n').constData();
  EXPECT_EQ(QString::fromUtf8(lines[1]),
            QStringLiteral("erro=") + Refusal(file, "os registros ocupariam mais de 83205304 bytes na memória, o limite "
                                                    "para um pacote de 20801326 bytes"));
  const long long before = lines[0].mid(6).toLongLong(), peak = lines[2].mid(5).toLongLong();
  const long long growth = peak - before;
  std::printf("packet %lld bytes, resident before the load %lld, peak %lld, growth %lld (%.2f times the packet)\n",
              static_cast<long long>(packet.size()), before, peak, growth,
              static_cast<double>(growth) / static_cast<double>(packet.size()));
  EXPECT_LE(growth, 4LL * packet.size());
}

}  // namespace
