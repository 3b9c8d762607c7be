// Currency in the binary packet, which keeps it as a double: what our writer and the independent
// one write, our reader and the independent one read, over the whole Currency range. A double holds
// ten-thousandths exactly up to about 9×10¹¹; above that the nearest double is written and read back
// (the ends of the range come back as themselves).
#include <gtest/gtest.h>

#include <QJsonArray>

#include "interop/DataPacketTool.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fixtures.h"
#include "support/CaughtError.h"

using namespace dataset;
using namespace dataset_test;

namespace {

class BinaryPacketCurrency : public PacketFolder {};

struct CurrencyCase {
  const char* name;
  const char* value;     // as typed into the field
  double stored;         // the double the packet holds, as the compiler rounds the decimal
  const char* readBack;  // the field's text after a round trip
};

const CurrencyCase kCurrencies[] = {
    {"Zero", "0", 0.0, "0"},
    {"SmallestStep", "0,0001", 0.0001, "0,0001"},
    {"SmallestNegativeStep", "-0,0001", -0.0001, "-0,0001"},
    {"Ordinary", "1234,5678", 1234.5678, "1234,5678"},
    {"LargestExactInADouble", "900719925474,0991", 900719925474.0991, "900719925474,0991"},
    {"NineHundredTwentyOneTrillion", "921000000000000", 921000000000000.0, "921000000000000"},
    {"MinusNineHundredTwentyOneTrillion", "-921000000000000", -921000000000000.0, "-921000000000000"},
    // The nearest double is ...099,25.
    {"BeyondTheDoublesPrecision", "900719925474099,2001", 900719925474099.2001, "900719925474099,25"},
    {"CurrencyMaximum", "922337203685477,5807", 922337203685477.5807, "922337203685477,5807"},
    {"CurrencyMinimum", "-922337203685477,5808", -922337203685477.5808, "-922337203685477,5808"},
};

class BinaryPacketCurrencyRoundTrip : public BinaryPacketCurrency, public ::testing::WithParamInterface<CurrencyCase> {};

TEST_P(BinaryPacketCurrencyRoundTrip, WhatOneWritesTheOtherReads) {
  const CurrencyCase& c = GetParam();
  const QString ours = Path(QStringLiteral("nosso.ini")), theirs = Path(QStringLiteral("deles.ini"));

  TClientDataSet written;
  written.FieldDefs().Add(QStringLiteral("Moeda"), TFieldType::ftCurrency);
  written.CreateDataSet();
  written.Append();
  written.Fields(0)->SetAsString(QString::fromUtf8(c.value));
  written.Post();
  written.SaveToFile(ours);

  // Our writer, read by our reader and by the independent one.
  TClientDataSet loaded;
  loaded.LoadFromFile(ours);
  EXPECT_EQ(loaded.Fields(0)->AsString(), QString::fromUtf8(c.readBack));
  const QJsonObject packet = interop::ReadPacketWithTool(ours);
  const QJsonValue read = packet[QStringLiteral("records")].toArray()[0].toObject()[QStringLiteral("values")].toArray()[0];
  EXPECT_TRUE(read.isDouble());
  EXPECT_EQ(read.toDouble(), c.stored);

  // The independent writer, given the decimal, read by our reader.
  const QString decimal = QString::fromUtf8(c.value).replace(QLatin1Char(','), QLatin1Char('.'));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(
      QStringLiteral(R"({"fields": [{"name": "Moeda", "type": "money"}], "records": [[%1]]})").arg(decimal).toUtf8(), theirs));
  TClientDataSet fromTheirs;
  fromTheirs.LoadFromFile(theirs);
  EXPECT_EQ(fromTheirs.Fields(0)->AsString(), QString::fromUtf8(c.readBack));
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketCurrencyRoundTrip, ::testing::ValuesIn(kCurrencies),
                         [](const ::testing::TestParamInfo<CurrencyCase>& info) { return std::string(info.param.name); });

struct OutOfRange {
  const char* name;
  const char* json;  // the double as the independent writer takes it
};

const OutOfRange kOutOfRange[] = {
    // The doubles next to those of the Currency maximum and minimum.
    {"PastTheMaximum", "922337203685477.75"},
    {"PastTheMinimum", "-922337203685477.75"},
    {"Huge", "1e300"},
    {"Infinite", "Infinity"},
    {"NotANumber", "NaN"},
};

class BinaryPacketCurrencyOutOfRange : public BinaryPacketCurrency, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(BinaryPacketCurrencyOutOfRange, IsRefusedByBothReaders) {
  const QString file = Path(QStringLiteral("fora.ini"));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(
      QStringLiteral(R"({"fields": [{"name": "Moeda", "type": "money"}], "records": [[%1]]})").arg(QLatin1String(GetParam().json)).toUtf8(),
      file));
  TClientDataSet ds;
  const testsupport::Caught e = testsupport::ErrorOf([&] { ds.LoadFromFile(file); });
  EXPECT_EQ(e.message, QStringLiteral("Pacote de dados inválido no arquivo '%1': registro 1: valor monetário fora do intervalo no campo 'Moeda'.").arg(file));
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(interop::ToolRefusal(file), QStringLiteral("datapacket: record 1: money value out of the Currency range in field 'Moeda'"));
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketCurrencyOutOfRange, ::testing::ValuesIn(kOutOfRange),
                         [](const ::testing::TestParamInfo<OutOfRange>& info) { return std::string(info.param.name); });

}  // namespace
