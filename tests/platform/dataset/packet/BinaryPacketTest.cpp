// The client dataset engine's binary data packet: packets of an independent writer load into the
// right fields, ours are read by an independent reader, records of a change log are sorted out,
// damaged packets are refused whole, and content the layout cannot hold is refused before a file
// is touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <iterator>

#include "interop/DataPacketTool.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fixtures.h"
#include "platform/dataset/packet/BinaryPacket.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"

using namespace dataset;
using namespace dataset_test;

namespace {

// An empty fixture over PacketFolder that names the suite. The parameterised fixtures further down
// derive from it too, so a change here reaches all the tests of this file.
class BinaryPacket : public PacketFolder {};

// A field's value as a reader can tell it: <null>, the hex of bytes, or the text.
QString Shown(const TField* f) {
  // NULL is asked about first, so that a field without a value and one holding an empty text come
  // out differently: rows 2 and 3 of the texts in kExpected differ in nothing else.
  if (f->IsNull()) return QStringLiteral("<null>");
  if (f->DataType() == TFieldType::ftBlob) return QString::fromLatin1(f->AsBytes().toHex());
  return f->AsString();
}

// ---- Packets of the independent writer ----

constexpr const char* kEveryType = R"({
  "fields": [
    {"name": "I8", "type": "int8"}, {"name": "I16", "type": "int16"}, {"name": "I32", "type": "int32", "attrs": 4},
    {"name": "I64", "type": "int64"}, {"name": "U8", "type": "uint8"}, {"name": "U16", "type": "uint16"},
    {"name": "U32", "type": "uint32"}, {"name": "Ok", "type": "bool"}, {"name": "Real", "type": "float"},
    {"name": "Money", "type": "money"}, {"name": "Dec", "type": "bcd", "precision": 18, "decimals": 2},
    {"name": "Big", "type": "bcd", "precision": 32, "decimals": 6}, {"name": "Day", "type": "date"},
    {"name": "Hour", "type": "time"}, {"name": "Moment", "type": "datetime"}, {"name": "Stamp", "type": "sqltimestamp"},
    {"name": "Name", "type": "string", "width": 30}, {"name": "Wide", "type": "widestring", "width": 10},
    {"name": "Fixed", "type": "fixedstring", "size": 8}, {"name": "Texto", "type": "memo"},
    {"name": "WTexto", "type": "widememo"}, {"name": "Data", "type": "blob"},
    {"name": "X", "type": "int32", "fieldname": "Nome longo do campo"}
  ],
  "records": [
    [-128, -32768, 2147483647, -9223372036854775808, 255, 65535, 4294967295, true, -0.25, 1234.5678, "-12.50",
     "-123456789012345.678901", "2024-02-29", "13:45:10.250", "1899-12-29 06:00:00", "9999-12-31 23:59:59.999",
     "Ação “citação” €", "Ω✓", "ab", "linha 1\r\nlinha 2 ç", "✓ ok", {"hex": "00ff10"}, 7],
    [null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
     null, null, null, null, null],
    [0, 0, 0, 0, 0, 0, 0, false, 0, 0, "0.00", "0.000001", "0001-01-01", "00:00:00", "0001-01-01 00:00:00",
     "0001-01-01 00:00:00", "", "", "", "", "", {"hex": ""}, 0]
  ]
})";

// What one field must look like after loading. The three texts are what Shown gives for records 1
// to 3, so decimals have a comma and dates stand day first.
struct ExpectedField {
  const char* name;
  TFieldType type;
  int size;
  const char* rows[3];
};

// Compared by position with the fields of kEveryType, so both lists must keep the same order.
// Types without an exact counterpart go to one that holds their whole range: uint8 to Smallint,
// uint16 to Integer, uint32 to Largeint. The two bcd fields part by precision, 18 digits giving
// ftBCD and 32 giving ftFMTBcd. The last field is written as "X" but must load under its
// "fieldname" property.
const ExpectedField kExpected[] = {
    {"I8", TFieldType::ftSmallint, 0, {"-128", "<null>", "0"}},
    {"I16", TFieldType::ftSmallint, 0, {"-32768", "<null>", "0"}},
    {"I32", TFieldType::ftInteger, 0, {"2147483647", "<null>", "0"}},
    {"I64", TFieldType::ftLargeint, 0, {"-9223372036854775808", "<null>", "0"}},
    {"U8", TFieldType::ftSmallint, 0, {"255", "<null>", "0"}},
    {"U16", TFieldType::ftInteger, 0, {"65535", "<null>", "0"}},
    {"U32", TFieldType::ftLargeint, 0, {"4294967295", "<null>", "0"}},
    {"Ok", TFieldType::ftBoolean, 0, {"True", "<null>", "False"}},
    {"Real", TFieldType::ftFloat, 0, {"-0,25", "<null>", "0"}},
    {"Money", TFieldType::ftCurrency, 0, {"1234,5678", "<null>", "0"}},
    {"Dec", TFieldType::ftBCD, 2, {"-12,5", "<null>", "0"}},
    {"Big", TFieldType::ftFMTBcd, 6, {"-123456789012345,678901", "<null>", "0,000001"}},
    {"Day", TFieldType::ftDate, 0, {"29/02/2024", "<null>", "01/01/0001"}},
    {"Hour", TFieldType::ftTime, 0, {"13:45:10", "<null>", "00:00:00"}},
    {"Moment", TFieldType::ftDateTime, 0, {"29/12/1899 06:00:00", "<null>", "01/01/0001"}},
    {"Stamp", TFieldType::ftTimeStamp, 0, {"31/12/9999 23:59:59", "<null>", "01/01/0001"}},
    {"Name", TFieldType::ftString, 30, {"Ação “citação” €", "<null>", ""}},
    {"Wide", TFieldType::ftString, 10, {"Ω✓", "<null>", ""}},
    {"Fixed", TFieldType::ftString, 8, {"ab", "<null>", ""}},
    {"Texto", TFieldType::ftMemo, 0, {"linha 1\r\nlinha 2 ç", "<null>", ""}},
    {"WTexto", TFieldType::ftMemo, 0, {"✓ ok", "<null>", ""}},
    {"Data", TFieldType::ftBlob, 0, {"00ff10", "<null>", ""}},
    {"Nome longo do campo", TFieldType::ftInteger, 0, {"7", "<null>", "0"}},
};

// The packet comes from the tool and not from our writer, so a mistake shared by our writer and
// reader can't hide here.
TEST_F(BinaryPacket, PacketsOfAnIndependentWriterLoadIntoTheRightFields) {
  const QString file = Path(QStringLiteral("tipos_RegraCab.ini"));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(kEveryType, file));
  TClientDataSet ds;
  ds.LoadFromFile(file);
  // Fatal on purpose: the loop below indexes kExpected by field number and would run past its end
  // if more fields were loaded.
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(std::size(kExpected)));
  ASSERT_EQ(ds.RecordCount(), 3);
  for (int f = 0; f < ds.FieldCount(); ++f) {
    const ExpectedField& e = kExpected[f];
    SCOPED_TRACE(e.name);
    const TField* field = ds.Fields(f);
    EXPECT_EQ(field->FieldName(), QString::fromUtf8(e.name));
    EXPECT_EQ(field->DataType(), e.type);
    EXPECT_EQ(field->Size(), e.size);
    for (int r = 0; r < 3; ++r) {
      // Record numbers count from 1. The field pointer was fetched once, before the loop, and
      // shows the value of whatever record is current.
      ds.SetRecNo(r + 1);
      EXPECT_EQ(Shown(field), QString::fromUtf8(e.rows[r])) << "row " << r + 1;
    }
  }
  ds.First();
  // Date-times count days from 30/12/1899, and before that day the time is a fraction going away
  // from zero. 29/12/1899 is -1 and 06:00 is 0.25, so the value is -1.25; adding the time would
  // give -0.75, which is 18:00 of the same day.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("Moment"))->AsDateTime(),
            sysutils::EncodeDate(1899, 12, 29) - sysutils::EncodeTime(6, 0, 0, 0));
  // The text compared above stops at the seconds, so the 250 milliseconds can only be checked on
  // the value.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("Hour"))->AsDateTime(), sysutils::EncodeTime(13, 45, 10, 250));
  // -0.25 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("Real"))->AsFloat(), -0.25);
}

// ---- Our packets read by the independent reader ----

TEST_F(BinaryPacket, OurPacketsAreReadByAnIndependentReader) {
  // Builds a table with one field of each type, saves it and has the tool turn the file into JSON.
  // Our own reader takes no part, so the file itself is what gets judged.
  TClientDataSet ds;
  struct Def {
    const char* name;
    TFieldType type;
    int size;
  };
  // The order is relied on below: values and expected are matched to these fields by index, and
  // the later checks name fields 5, 12, 13, 14 and 15 by number.
  const Def defs[] = {{"Pequeno", TFieldType::ftSmallint, 0}, {"Inteiro", TFieldType::ftInteger, 0},
                      {"Grande", TFieldType::ftLargeint, 0},  {"Ativo", TFieldType::ftBoolean, 0},
                      {"Real", TFieldType::ftFloat, 0},       {"Moeda", TFieldType::ftCurrency, 0},
                      {"Decimal", TFieldType::ftBCD, 2},      {"Longo", TFieldType::ftFMTBcd, 6},
                      {"Dia", TFieldType::ftDate, 0},         {"Hora", TFieldType::ftTime, 0},
                      {"DiaHora", TFieldType::ftDateTime, 0}, {"Marca", TFieldType::ftTimeStamp, 0},
                      {"Texto", TFieldType::ftString, 40},    {"Simbolos", TFieldType::ftString, 10},
                      {"Memo", TFieldType::ftMemo, 0},        {"Dados", TFieldType::ftBlob, 0}};
  for (const Def& d : defs) ds.FieldDefs().Add(QString::fromLatin1(d.name), d.type, d.size);
  ds.CreateDataSet();
  ds.Append();
  // Fifteen texts for sixteen fields: the blob at index 15 is set from bytes further down. The
  // numbers sit at the ends of their types' ranges, and "✓ Ω" has characters that Windows-1252
  // lacks.
  const QStringList values = {"-32768", "2147483647", "-9223372036854775808", "True", "-0,125", "1234,5678",
                              "-0,01", "-123456789012345,678901", "29/02/2024", "13:45:10", "29/12/1899 06:00:00",
                              "31/12/9999 23:59:59", "Ação “citação” €", "✓ Ω", "linha 1\r\nlinha 2 ç"};
  for (int f = 0; f < values.size(); ++f) ds.Fields(f)->SetAsString(values[f]);
  // Replaces the value that the text at index 10 gave with the number itself, -1 - 0.25 = -1.25,
  // as the time of a date before 30/12/1899 is subtracted.
  ds.FieldByName(QStringLiteral("DiaHora"))->SetAsDateTime(sysutils::EncodeDate(1899, 12, 29) - sysutils::EncodeTime(6, 0, 0, 0));
  // The length must be given: the first byte is zero, and without it the constructor would take
  // the literal for an empty string.
  ds.Fields(15)->SetAsBytes(QByteArray("\x00\xff\x10", 3));
  ds.Post();
  // A second record in which nothing is set, so that all its fields are written as NULL; the loop
  // below checks this beside the values of the first.
  ds.Append();
  ds.Post();
  const QString file = Path(QStringLiteral("nosso_RegraCab.ini"));
  ds.SaveToFile(file);

  const QJsonObject packet = interop::ReadPacketWithTool(file);
  const QJsonArray fields = packet[QStringLiteral("fields")].toArray();
  const QJsonArray records = packet[QStringLiteral("records")].toArray();
  ASSERT_EQ(fields.size(), 16);
  ASSERT_EQ(records.size(), 2);
  const QJsonArray row = records[0].toObject()[QStringLiteral("values")].toArray();
  // The tool's JSON as text, by field index. Decimals, dates and times come as strings, and so
  // stand in quotes here, while integers, floats and money come as plain numbers.
  const QStringList expected = {"-32768", "2147483647", "-9223372036854775808", "true", "-0.125", "1234.5678",
                                "\"-0.01\"", "\"-123456789012345.678901\"", "\"2024-02-29\"", "\"13:45:10.000\"",
                                "\"1899-12-29 06:00:00.000\"", "\"9999-12-31 23:59:59.000\"",
                                "\"Ação “citação” €\"", "\"✓ Ω\"", "\"linha 1\r\nlinha 2 ç\"", "{\"hex\":\"00ff10\"}"};
  for (int f = 0; f < 16; ++f) {
    SCOPED_TRACE(defs[f].name);
    EXPECT_EQ(fields[f].toObject()[QStringLiteral("name")].toString(), QString::fromLatin1(defs[f].name));
    const QJsonValue v = row[f];
    // A string is put in quotes as it is, without JSON escapes, so the memo's line break stays a
    // real one. Other values go into an array of one element, which is written compactly and loses
    // its brackets: [-0.125] becomes -0.125.
    const QString text = v.isString() ? QStringLiteral("\"%1\"").arg(v.toString())
                                      : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    EXPECT_EQ(text, expected[f]);
    EXPECT_TRUE(records[1].toObject()[QStringLiteral("values")].toArray()[f].isNull());
  }
  // Texts go in Windows-1252; the one with characters that code page lacks goes in UTF-16, whole.
  EXPECT_EQ(fields[12].toObject()[QStringLiteral("code")].toInt(), 0x49);
  // The declared size of 40 must travel as a property, since the records themselves only tell how
  // long each value is.
  EXPECT_EQ(fields[12].toObject()[QStringLiteral("WIDTH")].toInt(), 40);
  // "✓ Ω" can't be written in the code page, so this field has the type word of UTF-16 text, 0x4A,
  // where the field before it has 0x49.
  EXPECT_EQ(fields[13].toObject()[QStringLiteral("code")].toInt(), 0x4A);
  // Memo and blob are told apart by their subtype, and so is the currency field from an ordinary
  // float. If a subtype were lost, the field would come back as another type.
  EXPECT_EQ(fields[14].toObject()[QStringLiteral("SUBTYPE")].toString(), QStringLiteral("Text"));
  EXPECT_EQ(fields[15].toObject()[QStringLiteral("SUBTYPE")].toString(), QStringLiteral("Binary"));
  EXPECT_EQ(fields[5].toObject()[QStringLiteral("SUBTYPE")].toString(), QStringLiteral("Money"));
}

// ---- Change logs ----

struct ChangeLogCase {
  const char* name;
  // JSON list of [record, record, status] links. Records count from 1, and 0 means that there is
  // no other record.
  const char* changeLog;
};

class BinaryPacketChangeLog : public BinaryPacket, public ::testing::WithParamInterface<ChangeLogCase> {};

// A parameter list edited on the Windows tool and saved with its changes: B inserted, A modified
// (the new record names only its changed field), C deleted, a hole, E inserted.
TEST_P(BinaryPacketChangeLog, OnlyTheCurrentRecordsLoadWithTheirUnchangedValues) {
  // The tool takes statuses as numbers: 1 original, 2 deleted, 4 inserted, 8 changed, 32 unused.
  // Record 3 is the new state of record 1 and carries one value of its own, "3 - Float"; the other
  // three must be fetched from record 1 through the log.
  const QString description = QStringLiteral(R"({
    "fields": [{"name": "NomeParametro", "type": "string", "width": 100},
               {"name": "TipoParametro", "type": "string", "width": 100},
               {"name": "NomeObjeto", "type": "string", "width": 150},
               {"name": "FlagRetornaValor", "type": "string", "width": 20}],
    "records": [
      {"status": 1, "values": ["A", "1 - String", "EdtA", null]},
      {"status": 4, "values": ["B", "2 - Integer", "EdtB", "Sim"]},
      {"status": 8, "values": [{"unchanged": true}, "3 - Float", {"unchanged": true}, {"unchanged": true}]},
      {"status": 2, "values": ["C", "1 - String", "", ""]},
      {"status": 32, "values": ["D", null, null, null]},
      {"status": 4, "values": ["E", "4 - DateTime", "EdtÉ", null]}
    ],
    "change_log": %1
  })").arg(QString::fromLatin1(GetParam().changeLog));
  const QString file = Path(QStringLiteral("p_RegraParam.ini"));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(description.toUtf8(), file));
  TClientDataSet ds;
  ds.LoadFromFile(file);
  // Three of the six records are rows. Row A combines record 3 with record 1: the name, "EdtA" and
  // the NULL flag come from the original. It stands after B because a changed row takes the place
  // of its new record and not that of its original.
  EXPECT_EQ(Dump(ds), (QStringList{
                          "NomeParametro=B;TipoParametro=2 - Integer;NomeObjeto=EdtB;FlagRetornaValor=Sim",
                          "NomeParametro=A;TipoParametro=3 - Float;NomeObjeto=EdtA;FlagRetornaValor=<null>",
                          "NomeParametro=E;TipoParametro=4 - DateTime;NomeObjeto=EdtÉ;FlagRetornaValor=<null>",
                      }));
}

// The same four links with the pair in either order: [3, 1, 8] and [1, 3, 8] both tie the changed
// record 3 to its original 1. The rows must be the same for both.
INSTANTIATE_TEST_SUITE_P(, BinaryPacketChangeLog,
                         ::testing::Values(ChangeLogCase{"ChangedRecordFirst", "[[2, 0, 4], [3, 1, 8], [4, 0, 2], [6, 0, 4]]"},
                                           ChangeLogCase{"OriginalFirst", "[[0, 2, 4], [1, 3, 8], [0, 4, 2], [0, 6, 4]]"}),
                         [](const ::testing::TestParamInfo<ChangeLogCase>& info) { return std::string(info.param.name); });

// One log that can't be followed. Where records and changeLog are nullptr, the test takes both
// from LongChain.
struct ChangeLogFault {
  const char* name;
  const char* records;
  const char* changeLog;
  const char* problem;
};

// Makes 18 records in which each one but the last says that its value is unchanged and is linked
// to the next, so the value of record 1 is found only after 17 steps, at "fim" in record 18. The
// records and the log come back in one string, parted by a '|' that occurs in neither.
QString LongChain() {
  QStringList records{QStringLiteral(R"({"status": 8, "values": [{"unchanged": true}]})")};
  QStringList log;
  for (int r = 2; r <= 18; ++r) {
    records << (r < 18 ? QStringLiteral(R"({"status": 1, "values": [{"unchanged": true}]})")
                       : QStringLiteral(R"({"status": 1, "values": ["fim"]})"));
    // The changed record goes first and its original second: r = 2 gives [1, 2, 8] and r = 18
    // gives [17, 18, 8].
    log << QStringLiteral("[%1, %2, 8]").arg(r - 1).arg(r);
  }
  return QStringLiteral("%1|[%2]").arg(records.join(QLatin1Char(',')), log.join(QLatin1Char(',')));
}

// In order: a record that leans on an original but has no link; records 2 and 3 both claiming
// record 1 as their original; a link to record 5 in a packet of one record; and a chain that is
// well formed but too long to follow.
const ChangeLogFault kChangeLogFaults[] = {
    {"NoOriginal", R"({"status": 8, "values": [{"unchanged": true}]})", "[]",
     "registro 1: o campo 'NomeParametro' está marcado como não alterado, mas o registro não tem original"},
    {"OneOriginalForTwo",
     R"({"status": 1, "values": ["A"]}, {"status": 8, "values": [{"unchanged": true}]}, {"status": 8, "values": [{"unchanged": true}]})",
     "[[2, 1, 8], [3, 1, 8]]", "registro de alterações (CHANGE_LOG) liga um registro a mais de um outro"},
    {"PastTheRecords", R"({"status": 8, "values": [{"unchanged": true}]})", "[[1, 5, 8]]",
     "registro de alterações (CHANGE_LOG) aponta para registros inexistentes"},
    {"ChainTooLong", nullptr, nullptr, "registro 1: alterações encadeadas demais"},
};

class BinaryPacketChangeLogFault : public BinaryPacket, public ::testing::WithParamInterface<ChangeLogFault> {};

TEST_P(BinaryPacketChangeLogFault, IsRefused) {
  const ChangeLogFault& c = GetParam();
  const QStringList chain = LongChain().split(QLatin1Char('|'));
  // Both texts go in with a single call of arg, so a percent sign in the records could not be
  // taken for the place of the log.
  const QString description = QStringLiteral(R"({"fields": [{"name": "NomeParametro", "type": "string", "width": 100}],
                                          "records": [%1], "change_log": %2})")
                           .arg(c.records ? QString::fromUtf8(c.records) : chain[0],
                                c.changeLog ? QString::fromUtf8(c.changeLog) : chain[1]);
  const QString file = Path(QStringLiteral("p_RegraParam.ini"));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(description.toUtf8(), file));
  TClientDataSet ds;
  const testsupport::Caught e = testsupport::ErrorOf([&] { ds.LoadFromFile(file); });
  EXPECT_EQ(e.className, QStringLiteral("EDBClient"));
  EXPECT_EQ(e.message, QStringLiteral("Pacote de dados inválido no arquivo '%1': %2.").arg(file, QString::fromUtf8(c.problem)));
  // The data set was never opened before, and a refused load must not leave it open with part of
  // the rows.
  EXPECT_FALSE(ds.Active());
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketChangeLogFault, ::testing::ValuesIn(kChangeLogFaults),
                         [](const ::testing::TestParamInfo<ChangeLogFault>& info) { return std::string(info.param.name); });

// ---- Damaged packets ----

// The rule list (CodRegra integer, NomeRegra text 200) with the rows 1 "Primeira" and 2 "Ação":
//   0  header;  24 "CodRegra" (17 bytes);  41 "NomeRegra" with WIDTH (30 bytes);  71 no dataset
//   properties;  73 record 1 (15 bytes);  88 record 2 (11 bytes);  99 end.
QByteArray RulePacket() {
  // Encoded in memory by our own writer, with no file between, so the layout above holds only as
  // long as the writer's output does; the damage test checks that before it relies on it.
  TClientDataSet ds;
  FillRules(ds, {{1, "Primeira"}, {2, "Ação"}});
  return EncodeBinaryPacket(*ds.Data().Shared());
}
// Inside a record, byte 0 is the status, byte 1 has two bits for each field, bytes 2 to 5 hold
// CodRegra and byte 6 the length of the text. So kRecord2At + 6 is the length of "Ação", which is
// 4 in the code page.
constexpr int kField2At = 41, kRecord1At = 73, kRecord2At = 88, kEnd = 99;

struct Damage {
  const char* name;
  // Takes the packet by value, so each case damages its own copy.
  std::function<QByteArray(QByteArray good)> make;
  const char* problem;  // the end of the message
};

// Overwrites sizeof(T) bytes in little-endian order and leaves the length as it was. The offset
// isn't checked, so the caller must keep at + sizeof(T) inside the packet. Odd offsets such as 33
// are fine, as the value is copied byte by byte.
template <typename T>
QByteArray Put(QByteArray g, int at, T value) {
  qToLittleEndian<T>(value, g.data() + at);
  return g;
}

// Offsets in the header: version 4, header size 8, field count 12, record count 14, flags 18,
// start of the records 22. A field is its name with a length byte, then words for size, type,
// attributes and number of properties: CodRegra has its size at 24 + 1 + 8 = 33 and its type at
// 35. The WIDTH property has its value's size at kField2At + 24, type at + 26 and value at + 28.
// Flag 1 announces the field list and 2 the start of the records, so 3 is normal, 2 lacks the
// fields and 7 has an unknown bit.
const Damage kDamages[] = {
    {"CutInsideTheSignature", [](QByteArray g) { return g.left(3); }, "arquivo truncado (3 bytes, menor que o cabeçalho)"},
    {"CutInsideTheHeader", [](QByteArray g) { return g.left(20); }, "arquivo truncado (20 bytes, menor que o cabeçalho)"},
    {"CutInsideTheFields", [](QByteArray g) { return g.left(kField2At + 3); }, "nome de campo ultrapassa o fim do pacote (posição 42)"},
    {"CutInsideTheLastValue", [](QByteArray g) { return g.chopped(1); }, "registro 2: o valor do campo 'NomeRegra' ultrapassa o fim do pacote"},
    {"CutAtARecord", [](QByteArray g) { return g.left(kRecord2At); }, "situação do registro ultrapassa o fim do pacote (posição 88)"},
    {"BytesAfterTheEnd", [](QByteArray g) { return g + QByteArray("xyz"); }, "3 bytes após o último registro"},
    {"NewerVersion", [](QByteArray g) { return Put<int32_t>(g, 4, 4); }, "versão 4 do pacote binário não suportada (esta versão lê até a 3)"},
    {"OtherHeaderSize", [](QByteArray g) { return Put<int32_t>(g, 8, 18); }, "tamanho de cabeçalho 18 inesperado"},
    {"NoFields", [](QByteArray g) { return Put<uint16_t>(g, 12, 0); }, "nenhum campo definido"},
    {"MoreFieldsThanBytes", [](QByteArray g) { return Put<uint16_t>(g, 12, 60000); }, "número de campos (60000) maior que o pacote comporta"},
    {"MoreRecordsThanBytes", [](QByteArray g) { return Put<uint32_t>(g, 14, 4000000000u); }, "número de registros (4000000000) maior que o pacote comporta"},
    {"FewerRecordsThanWritten", [](QByteArray g) { return Put<uint32_t>(g, 14, 1); }, "11 bytes após o último registro"},
    {"MoreRecordsThanWritten", [](QByteArray g) { return Put<uint32_t>(g, 14, 3); }, "situação do registro ultrapassa o fim do pacote (posição 99)"},
    {"UnknownFlags", [](QByteArray g) { return Put<uint32_t>(g, 18, 7); }, "sinalizadores desconhecidos (7)"},
    {"NoFieldList", [](QByteArray g) { return Put<uint32_t>(g, 18, 2); }, "o pacote não traz a definição dos campos"},
    {"WrongDataOffset", [](QByteArray g) { return Put<uint16_t>(g, 22, 72); }, "o início dos registros (72) não confere com o fim das definições (73)"},
    {"NamelessField", [](QByteArray g) { g[24] = 0; return g; }, "o campo 1 não tem nome"},
    // One byte shorter, without the data offset that would then not fit.
    {"DuplicateName", [](QByteArray g) { return Put<uint32_t>(g.replace("\x09NomeRegra", "\x08" "CODREGRA"), 18, 1); }, "nome de campo duplicado: 'CODREGRA'"},
    {"UnknownType", [](QByteArray g) { return Put<uint16_t>(g, 35, 14); }, "campo 'CodRegra': tipo de campo desconhecido (14)"},
    {"ArrayType", [](QByteArray g) { return Put<uint16_t>(g, 35, 0x81); }, "campo 'CodRegra': tipo 1 (matriz) não suportado"},
    {"IntegerOfThreeBytes", [](QByteArray g) { return Put<uint16_t>(g, 33, 3); }, "campo 'CodRegra': tamanho 3 inválido para o tipo 1"},
    {"PrefixOfThreeBytes", [](QByteArray g) { return Put<uint16_t>(g, kField2At + 10, 3); }, "campo 'NomeRegra': prefixo de tamanho de 3 bytes"},
    {"PropertyPastTheEnd", [](QByteArray g) { return Put<uint16_t>(g, kField2At + 24, 60000).left(kField2At + 30); }, "propriedade 'WIDTH' ultrapassa o fim do pacote (posição 69)"},
    {"WidthNoNumber", [](QByteArray g) { return Put<uint16_t>(g, kField2At + 26, 0x09); }, "propriedade 'WIDTH' do campo 'NomeRegra' não é um número"},
    {"UnknownRecordStatus", [](QByteArray g) { g[kRecord1At] = 0x10; return g; }, "registro 1: situação desconhecida (16)"},
    {"BitsPastTheLastField", [](QByteArray g) { g[kRecord2At + 1] = 0x10; return g; }, "registro 2: bits de campos além do último campo"},
    {"TextLongerThanItsWidth", [](QByteArray g) { return Put<uint16_t>(g, kField2At + 28, 5); }, "registro 1: valor de 8 bytes no campo 'NomeRegra', que admite 5"},
    {"TextLengthPastTheEnd", [](QByteArray g) { g[kRecord2At + 6] = 100; return g; }, "registro 2: o valor do campo 'NomeRegra' ultrapassa o fim do pacote"},
};

class BinaryPacketDamage : public BinaryPacket, public ::testing::WithParamInterface<Damage> {};

TEST_P(BinaryPacketDamage, IsRefusedWholeAndTheDataSetStaysAsItWas) {
  const QByteArray good = RulePacket();
  // These three checks tie the fixed offsets to what the writer really produced. If its layout
  // moved, the damage would land on other bytes and the messages would mislead, so the test stops
  // here.
  ASSERT_EQ(good.size(), kEnd);
  ASSERT_EQ(good.mid(kField2At + 1, 9), QByteArray("NomeRegra"));
  ASSERT_EQ(static_cast<uint8_t>(good[kRecord1At + 6]), 8u);  // the length of "Primeira"
  const QString file = Path(QStringLiteral("danificado_RegraCab.ini"));
  WriteAll(file, GetParam().make(good));
  TClientDataSet ds;
  // The data set starts with other rows and stands on the second one, so that a load which cleared
  // the rows or moved the position before finding the damage would show.
  FillRules(ds, {{7, "sete"}, {8, "oito"}});
  ds.SetRecNo(2);
  const testsupport::Caught e = testsupport::ErrorOf([&] { ds.LoadFromFile(file); });
  EXPECT_EQ(e.className, QStringLiteral("EDBClient"));
  EXPECT_EQ(e.message, QStringLiteral("Pacote de dados inválido no arquivo '%1': %2.").arg(file, QString::fromUtf8(GetParam().problem)));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=7;NomeRegra=sete", "CodRegra=8;NomeRegra=oito"}));
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The counterpart of the damage cases: the same packet loads when nothing is changed, so each
// refusal above comes from its damage and not from the packet itself.
TEST_F(BinaryPacket, TheUntouchedRulePacketLoads) {
  const QString file = Path(QStringLiteral("r_RegraCab.ini"));
  WriteAll(file, RulePacket());
  TClientDataSet ds;
  ds.LoadFromFile(file);
  EXPECT_EQ(Dump(ds), (QStringList{"CodRegra=1;NomeRegra=Primeira", "CodRegra=2;NomeRegra=Ação"}));
}

// Values the independent writer puts where a field does not admit them.
// The type word of the only field of a packet.
QByteArray WithType(QByteArray g, uint16_t type) { return Put<uint16_t>(g, 24 + 1 + g.at(24) + 2, type); }

struct BadValue {
  const char* name;
  const char* field;  // JSON of the one field
  const char* value;  // JSON of its value
  // Gets the whole packet as the tool wrote it. The packet has one field and one record, so the
  // value is found by counting back from the end.
  std::function<QByteArray(QByteArray written)> bend;
  const char* problem;
};

// The date and time cases write an int32 and then change only the type word, so the same four
// bytes are read as another type. Day 0 comes just before 01/01/0001, which is day 1. 86400000 is
// 24 × 60 × 60 × 1000 milliseconds, one past the last moment of a day. The UTF-16 packets end in a
// length byte and the four bytes of "ab": one case shortens the text to three bytes, the other
// puts the surrogate D800 before a plain "b".
const BadValue kBadValues[] = {
    {"DateBeforeTheYear1", R"({"name": "Dia", "type": "int32"})", "0", [](QByteArray g) { return WithType(g, 6); },
     "registro 1: data fora do intervalo no campo 'Dia'"},
    {"TimeAfterTheDay", R"({"name": "Hora", "type": "int32"})", "86400000", [](QByteArray g) { return WithType(g, 7); },
     "registro 1: hora fora do intervalo no campo 'Hora'"},
    {"BcdDigitOfTen", R"({"name": "Valor", "type": "bcd", "precision": 18, "decimals": 2})", "\"1.00\"",
     [](QByteArray g) {
       // Two digits share a byte, the first in the upper half, so 0xA0 gives a digit of ten
       // followed by a zero.
       g[g.size() - 16] = static_cast<char>(0xA0);  // the first digit
       return g;
     },
     "registro 1: dígito decimal inválido no campo 'Valor'"},
    {"OddUtf16", R"({"name": "Nome", "type": "widestring", "width": 10})", "\"ab\"",
     [](QByteArray g) { return g.left(g.size() - 5) + QByteArray("\x03\x61\x00\x62", 4); },
     "registro 1: texto UTF-16 de tamanho ímpar no campo 'Nome'"},
    {"LoneSurrogate", R"({"name": "Nome", "type": "widestring", "width": 10})", "\"ab\"",
     [](QByteArray g) { return g.left(g.size() - 4) + QByteArray("\x00\xD8\x62\x00", 4); },
     "registro 1: texto UTF-16 inválido no campo 'Nome'"},
};

class BinaryPacketBadValue : public BinaryPacket, public ::testing::WithParamInterface<BadValue> {};

// The packet is written by the independent writer, then its bytes are bent where each case says.
TEST_P(BinaryPacketBadValue, IsRefused) {
  const BadValue& c = GetParam();
  const QString file = Path(QStringLiteral("v.ini"));
  const QString description = QStringLiteral(R"({"fields": [%1], "records": [[%2]]})").arg(QString::fromUtf8(c.field), QString::fromUtf8(c.value));
  // Must stop the test on failure: the bends index into the file's bytes and would reach outside
  // an empty array.
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(description.toUtf8(), file));
  // The bent packet replaces the tool's file under the same name, so the load goes through the
  // usual path of a file.
  WriteAll(file, c.bend(ReadAll(file)));
  TClientDataSet ds;
  const testsupport::Caught e = testsupport::ErrorOf([&] { ds.LoadFromFile(file); });
  EXPECT_EQ(e.message, QStringLiteral("Pacote de dados inválido no arquivo '%1': %2.").arg(file, QString::fromUtf8(c.problem)));
  EXPECT_FALSE(ds.Active());
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketBadValue, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

// ---- Content the layout cannot hold ----

TEST_F(BinaryPacket, ContentTheLayoutCannotHoldIsRefusedBeforeTheFileIsTouched) {
  struct Case {
    const char* what;
    // Builds the whole table, fields included, because the first case fails on a field's
    // definition and needs no record at all.
    std::function<void(TClientDataSet&)> fill;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a field name outside Windows-1252",
       [](TClientDataSet& ds) {
         // A text with ✓ could go in UTF-16, but a field name is written in the code page and has
         // no such way out.
         ds.FieldDefs().Add(QStringLiteral("Nome✓"), TFieldType::ftInteger);
         ds.CreateDataSet();
       },
       "o nome de campo 'Nome✓' tem caracteres que a página de código Windows-1252 não tem"},
      {"a decimal of 40 digits",
       [](TClientDataSet& ds) {
         ds.FieldDefs().Add(QStringLiteral("Valor"), TFieldType::ftFMTBcd, 2);
         ds.CreateDataSet();
         ds.Append();
         // 40 digits before the comma and one after it make 41, where the layout has room for 32.
         ds.Fields(0)->SetAsString(QStringLiteral("1234567890123456789012345678901234567890,5"));
         ds.Post();
       },
       "o valor '1234567890123456789012345678901234567890,5' do campo 'Valor' tem mais de 32 dígitos"},
  };
  const QString file = Path(QStringLiteral("r_RegraCab.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file exists beforehand with other content, so the check at the end can tell a save that
    // refused in time from one that had already emptied or replaced it.
    WriteAll(file, QByteArray("antes"));
    TClientDataSet ds;
    c.fill(ds);
    const testsupport::Caught e = testsupport::ErrorOf([&] { ds.SaveToFile(file); });
    EXPECT_EQ(e.className, QStringLiteral("EDBClient"));
    EXPECT_EQ(e.message, QStringLiteral("Não é possível gravar o pacote de dados: %1").arg(QString::fromUtf8(c.problem)));
    EXPECT_EQ(ReadAll(file), QByteArray("antes"));
    // No other file may remain in the folder either, such as a half-written one beside the target.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("r_RegraCab.ini")});
  }
}

TEST_F(BinaryPacket, ATextWithoutSizeAndAMemoOver64KiBComeBackWhole) {
  // A String field without size, and a memo over 64 KiB (a prefix of four bytes).
  TClientDataSet ds, loaded;
  ds.FieldDefs().Add(QStringLiteral("Livre"), TFieldType::ftString, 0);
  ds.FieldDefs().Add(QStringLiteral("Memo"), TFieldType::ftMemo, 0);
  ds.CreateDataSet();
  ds.Append();
  // 300 characters are 300 bytes in the code page, more than the 255 that a length of one byte can
  // tell. A field without a declared size therefore needs a longer prefix.
  ds.Fields(0)->SetAsString(QStringLiteral("é").repeated(300));
  // Five characters 20000 times make 100000 bytes in the code page, past the 65535 that a length
  // of two bytes can tell.
  ds.Fields(1)->SetAsString(QStringLiteral("Ação ").repeated(20000));
  ds.Post();
  const QString file = Path(QStringLiteral("l.ini"));
  ds.SaveToFile(file);
  loaded.LoadFromFile(file);
  // The definitions are compared as well as the values: the size of 0 must come back as 0 and not
  // as a width worked out from the data.
  EXPECT_EQ(loaded.FieldDefs().Items(), ds.FieldDefs().Items());
  EXPECT_EQ(Dump(loaded), Dump(ds));
}

TEST_F(BinaryPacket, ACharacterOutsideTheCodePageLateInALargeTableRewritesTheFileWhole) {
  // Some MiB of rows written before the last one shows that its field must go in UTF-16.
  TClientDataSet ds, loaded;
  ds.FieldDefs().Add(QStringLiteral("Codigo"), TFieldType::ftInteger);
  ds.FieldDefs().Add(QStringLiteral("Nome"), TFieldType::ftString, 200);
  ds.CreateDataSet();
  for (int r = 0; r < 40000; ++r) {
    ds.Append();
    ds.Fields(0)->SetAsInteger(r);
    // 13 characters and the number, eight times: 112 characters for row 0 and 144 for the last
    // rows, all of which Windows-1252 has.
    ds.Fields(1)->SetAsString(QStringLiteral("Ação número %1 ").arg(r).repeated(8).left(200));
    ds.Post();
  }
  ds.Append();
  ds.Fields(0)->SetAsInteger(-1);
  ds.Fields(1)->SetAsString(QStringLiteral("Ω✓"));
  ds.Post();
  const QString file = Path(QStringLiteral("grande.ini"));
  ds.SaveToFile(file);
  // Shows that the earlier rows were written again too. Their texts have about 5.7 million
  // characters: in the code page the file would stay under 6 MB, while in UTF-16 the texts alone
  // take about 11.3 MB, past the 8 MiB asked for here.
  EXPECT_GT(QFile(file).size(), 8 * 1024 * 1024);
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.FieldDefs().Items(), ds.FieldDefs().Items());
  EXPECT_EQ(Dump(loaded), Dump(ds));
  // A save that starts over must leave nothing of its first attempt in the folder.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("grande.ini")});
}

// ---- Packets read in pieces ----

struct PiecesCase {
  const char* name;
  // Gets the test's folder, for the cases whose packet the tool has to write to a file first.
  std::function<QByteArray(const QString& dir)> packet;
  // True where reading in pieces must give up and return no table. It defaults to false, so the
  // other cases can leave it out.
  bool needsWholeBytes = false;
};

// A table of `rows` rows of a code and a text made by `text`, as our writer puts it.
QByteArray TablePacket(int rows, const std::function<QString(int)>& text) {
  TClientDataSet ds;
  ds.FieldDefs().Add(QStringLiteral("Codigo"), TFieldType::ftInteger);
  ds.FieldDefs().Add(QStringLiteral("Texto"), TFieldType::ftString, 0);
  ds.FieldDefs().Add(QStringLiteral("Nota"), TFieldType::ftMemo, 0);
  ds.CreateDataSet();
  for (int r = 0; r < rows; ++r) {
    ds.Append();
    ds.Fields(0)->SetAsInteger(r);
    const QString t = text(r);
    // A null QString leaves the field NULL, while an empty one is stored as an empty text; the
    // case of nulls and empty texts depends on the difference.
    if (!t.isNull()) ds.Fields(1)->SetAsString(t);
    // Every third row gets a short memo and the others leave it NULL, so the records differ in
    // which values they hold as well as in length.
    if (r % 3 == 0) ds.Fields(2)->SetAsString(t.left(7));
    ds.Post();
  }
  return EncodeBinaryPacket(*ds.Data().Shared());
}

const PiecesCase kPieces[] = {
    // Rows longer than their records (two UTF-8 bytes per accented letter, four-byte slots), over
    // several windows, so that the rows' buffer grows past its first guess by moving its pages.
    {"RowsLongerThanRecords", [](const QString&) { return TablePacket(60000, [](int r) { return QStringLiteral("ação çé %1 ").arg(r).repeated(r % 9); }); }},
    // Texts in UTF-16 take half as many bytes in a row: the rows end well before the packet does.
    {"RowsShorterThanRecords", [](const QString&) { return TablePacket(30000, [](int r) { return QStringLiteral("Ω %1 abcdefghij").arg(r).repeated(r % 5 + 1); }); }},
    // A record longer than the window, which then grows.
    {"RecordLongerThanTheWindow", [](const QString&) { return TablePacket(4, [](int r) { return QStringLiteral("Ação ").repeated(r == 2 ? 400000 : 3); }); }},
    {"NullsAndEmptyTexts", [](const QString&) { return TablePacket(500, [](int r) { return r % 2 ? QString() : QStringLiteral(""); }); }},
    // Originals, deleted and unused records are no rows; the changed record holds all its values.
    // Read in pieces (no "not changed" fields).
    {"RecordsThatAreNoRows", [](const QString& dir) {
       const QString file = dir + QStringLiteral("/hidden.ini");
       // Record 1 is the original of record 2, record 3 is deleted and record 4 unused, which
       // leaves three rows: "novo" 2, "inserido é" 5 and NULL 6.
       interop::WritePacketWithTool(R"({
         "fields": [{"name": "Nome", "type": "string", "width": 20}, {"name": "N", "type": "int32"}],
         "records": [
           {"status": 1, "values": ["velho", 1]}, {"status": 8, "values": ["novo", 2]},
           {"status": 2, "values": ["apagado", 3]}, {"status": 32, "values": ["livre", 4]},
           {"status": 4, "values": ["inserido é", 5]}, {"status": 0, "values": [null, 6]}
         ],
         "change_log": [[2, 1, 8], [3, 0, 2], [5, 0, 4]]
       })", file);
       QFile f(file);
       // An empty packet tells that the file could not be read; the test stops on it before
       // decoding.
       return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
     }},
    // A changed record that names only its changed field takes the rest from its original: that
    // takes the whole bytes.
    {"FieldsNotChanged", [](const QString& dir) {
       const QString file = dir + QStringLiteral("/changed.ini");
       // The one row is "velho" 2: record 2 has the number itself and takes the name from record
       // 1.
       interop::WritePacketWithTool(R"({
         "fields": [{"name": "Nome", "type": "string", "width": 20}, {"name": "N", "type": "int32"}],
         "records": [{"status": 1, "values": ["velho", 1]}, {"status": 8, "values": [{"unchanged": true}, 2]}],
         "change_log": [[2, 1, 8]]
       })", file);
       QFile f(file);
       return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
     }, true},
};

class BinaryPacketPieces : public BinaryPacket, public ::testing::WithParamInterface<PiecesCase> {};

// Decodes the same packet in three ways: from the whole bytes, from the whole bytes with the
// records checked first, and in pieces through a window. The first result is what the other two
// are measured against.
TEST_P(BinaryPacketPieces, GiveTheSameRowsAsTheWholeBytes) {
  const QByteArray packet = GetParam().packet(dir_.path());
  ASSERT_FALSE(packet.isEmpty());
  TClientDataSet whole, checkedFirst;
  whole.SetData(TDataPacket(DecodeBinaryPacket(packet.constData(), static_cast<size_t>(packet.size()), QStringLiteral("x"))));
  checkedFirst.SetData(
      TDataPacket(DecodeBinaryPacketCheckedFirst(packet.constData(), static_cast<size_t>(packet.size()), QStringLiteral("x"))));
  // Two empty tables would compare as equal and prove nothing.
  ASSERT_GT(whole.RecordCount(), 0);
  EXPECT_EQ(Dump(whole), Dump(checkedFirst));
  // The usual window, and one so small that the field list and almost every record cross its end.
  for (const size_t window : {kPacketWindow, size_t{61}}) {
    SCOPED_TRACE(window);
    // Pieces of uneven sizes, so that records and values are cut anywhere.
    qsizetype at = 0;
    // Declared inside the loop, like the position, so that each window size reads the packet from
    // its start and with the same series of pieces.
    int turn = 0;
    const PacketPieces read = [&](char* into, size_t size) {
      // A piece has 1 to 5003 bytes, or fewer when the window or the rest of the packet is
      // smaller: turn 0 gives 1 byte, turn 1 gives 1 + 7919 % 5003 = 2917 and turn 2 gives 830.
      // The added 1 matters: 0 may come back only at the end of the packet, not as an empty piece
      // in the middle.
      const size_t n = std::min({size, static_cast<size_t>(packet.size() - at), static_cast<size_t>(1 + (turn++ * 7919) % 5003)});
      std::memcpy(into, packet.constData() + at, n);
      at += static_cast<qsizetype>(n);
      return n;
    };
    // The total size is passed apart from the pieces, as the reader sees only one window at a
    // time.
    const std::shared_ptr<Table> inPieces = ReadBinaryPacket(read, static_cast<size_t>(packet.size()), QStringLiteral("x"), window);
    if (GetParam().needsWholeBytes) {
      // A null result is an answer and not an error: the caller has to decode the whole bytes
      // instead. It must come for both window sizes.
      EXPECT_EQ(inPieces, nullptr);
      continue;
    }
    ASSERT_NE(inPieces, nullptr);
    TClientDataSet pieces;
    pieces.SetData(TDataPacket(inPieces));
    // Dump shows names and values only, so types and sizes are compared through the definitions.
    EXPECT_EQ(pieces.FieldDefs().Items(), whole.FieldDefs().Items());
    EXPECT_EQ(Dump(pieces), Dump(whole));
  }
}

INSTANTIATE_TEST_SUITE_P(, BinaryPacketPieces, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

}  // namespace
