// Reading a whole Jet file back for the writer and writing it again: every table, column kind and
// value comes out as it went in, for files Access wrote and for every kind the writer has.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <cstring>

#include "CatalogTestSupport.h"
#include "platform/catalog/JetRewrite.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"

using namespace catalog;
using catalogtest::AccessFile;
using catalogtest::RunProcess;
using catalogtest::TempCatalog;

namespace {

// Each kind gets its own notation, so a number 0, the text "0", empty text and NULL cannot be
// mistaken for one another when two descriptions are compared. The last line relies on the three
// tests above having ruled out the other kinds.
QString Describe(const TJetCell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return QStringLiteral("NULL");
  if (std::holds_alternative<qint64>(cell)) return QString::number(std::get<qint64>(cell));
  if (std::holds_alternative<QString>(cell)) return QLatin1Char('"') + std::get<QString>(cell) + QLatin1Char('"');
  return QStringLiteral("0x") + QString::fromLatin1(std::get<QByteArray>(cell).toHex());
}

// A table as text: its columns with kind and size, then its rows.
QStringList Describe(const std::vector<TJetTableDef>& tables) {
  QStringList out;
  for (const TJetTableDef& t : tables) {
    out << QStringLiteral("table ") + t.name;
    // The length is printed for Text and Binary alone and is 0 for other kinds, so a length that
    // differs there does not count as a difference between two tables.
    for (const TJetColumnDef& c : t.columns)
      out << QStringLiteral("  %1 kind %2 length %3 stored %4 %5.%6")
                 .arg(c.name)
                 .arg(int(c.type))
                 .arg(c.type == TJetColumnType::Text || c.type == TJetColumnType::Binary ? c.length : 0)
                 .arg(c.storedType)
                 .arg(c.precision)
                 .arg(c.scale);
    for (const auto& row : t.rows) {
      QStringList cells;
      for (const TJetCell& cell : row) cells << Describe(cell);
      out << QStringLiteral("  | ") + cells.join(QStringLiteral(" | "));
    }
  }
  return out;
}

// Every user table of the file as mdb-export prints it.
QString ExportAll(const QString& file) {
  // Table names come from ReadJetTables and its order sets the order of the output, so two files
  // compare equal only if their tables come in the same order too. A failed export is recorded
  // without ending the loop.
  QString all;
  for (const TJetTableDef& t : ReadJetTables(file)) {
    const auto r = RunProcess(QStringLiteral("mdb-export"), {file, t.name});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    all += t.name + QLatin1Char('\n') + QString::fromUtf8(r.out);
  }
  return all;
}

class RewrittenAccessFile : public testing::TestWithParam<const char*> {};

// The copy is checked twice. Describe reads both files with our own reader, where a mistake shared
// by reader and writer could cancel itself out; mdb-export reads them with independent code, but
// shows less about the columns.
TEST_P(RewrittenAccessFile, KeepsEveryTableColumnAndValue) {
  const QString original = AccessFile(QString::fromLatin1(GetParam()));
  const std::vector<TJetTableDef> tables = ReadJetTables(original);
  TempCatalog dir;
  const QString copy = dir.Write(tables, QStringLiteral("copia.mdb"));
  EXPECT_EQ(Describe(ReadJetTables(copy)), Describe(tables));
  EXPECT_EQ(ExportAll(copy), ExportAll(original));
}

INSTANTIATE_TEST_SUITE_P(Access2003, RewrittenAccessFile,
                         testing::Values("fixedTextTestV2003.mdb", "testUnicodeCompV2003.mdb", "empty2003.mdb"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // A test name may hold only letters, digits and underscores, so the
                           // part before the first dot is taken: empty2003.mdb becomes empty2003.
                           QString name = QString::fromLatin1(info.param).section(QLatin1Char('.'), 0, 0);
                           return name.toStdString();
                         });

// Copies the value's bytes as they lie in memory, so the result outlives the variable. The order
// is the machine's own, and the mdb-export checks below hold only where that is little-endian, as
// in a Jet file.
QByteArray Bytes(const void* data, int size) { return QByteArray(static_cast<const char*>(data), size); }

TEST(JetRewrite, EveryKindTheWriterHasComesBackAsWritten) {
  // This value and the next are exact in binary, so they print without rounding and can be looked
  // for as plain text.
  const double real = 1234.5625;
  const float single = -2.5f;
  // Dates are days since 30/12/1899; currency is ten-thousandths in 64 bits.
  const double date = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).daysTo(QDateTime(QDate(2024, 3, 15), QTime(0, 0))) + 0.5;
  const qint64 currency = 123456;
  // A decimal's seventeen bytes are kept as they are, whatever they say.
  const QByteArray decimal = QByteArray::fromHex("0039300000000000000000000000000000");
  const QByteArray guid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  // A Stored column takes its type code as the fourth value, and the decimal adds precision 18 and
  // scale 2. Cells of such columns are raw bytes, not converted values. Each row below must list
  // its cells in this column order.
  TJetTableDef t{QStringLiteral("Tudo"),
                 {{QStringLiteral("Byte"), TJetColumnType::Byte},
                  {QStringLiteral("SimNao"), TJetColumnType::YesNo},
                  {QStringLiteral("Inteiro"), TJetColumnType::Integer},
                  {QStringLiteral("Longo"), TJetColumnType::LongInteger},
                  {QStringLiteral("Texto"), TJetColumnType::Text, 40},
                  {QStringLiteral("Memorando"), TJetColumnType::Memo},
                  {QStringLiteral("Binario"), TJetColumnType::Binary, 16},
                  {QStringLiteral("Duplo"), TJetColumnType::Stored, 0, 7},
                  {QStringLiteral("Simples"), TJetColumnType::Stored, 0, 6},
                  {QStringLiteral("Data"), TJetColumnType::Stored, 0, 8},
                  {QStringLiteral("Moeda"), TJetColumnType::Stored, 0, 5},
                  {QStringLiteral("Guid"), TJetColumnType::Stored, 0, 15},
                  {QStringLiteral("Decimal"), TJetColumnType::Stored, 0, 16, 18, 2}},
                 {}};
  // 18 + 600 + 4 = 622 characters, well past the 255 a Text column can declare, with Cyrillic
  // letters at the end that do not fit in one byte each.
  const QString memo = QStringLiteral("Observação longa: ") + QString(600, QLatin1Char('x')) + QStringLiteral(" Мир");
  // The length 3 is given because the binary value starts with a zero byte, at which a plain C
  // string would end.
  t.rows.push_back({qint64(200), qint64(1), qint64(-300), qint64(70000), QStringLiteral("ação"), memo,
                    QByteArray("\x00\x01\xFF", 3), Bytes(&real, 8), Bytes(&single, 4), Bytes(&date, 8),
                    Bytes(&currency, 8), guid, decimal});
  // NULL everywhere but in two places: the text is empty, and the yes/no column gets 0 because Jet
  // keeps its value in the row's null mask and has no NULL for it.
  t.rows.push_back({std::monostate{}, qint64(0), std::monostate{}, std::monostate{}, QString(), std::monostate{},
                    std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
                    std::monostate{}, std::monostate{}});
  TempCatalog dir;
  const QString file = dir.Write({t});
  EXPECT_EQ(Describe(ReadJetTables(file)), Describe({t}));

  const auto exported = RunProcess(QStringLiteral("mdb-export"), {file, QStringLiteral("Tudo")});
  EXPECT_EQ(exported.exitCode, 0);
  EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
  const QString text = QString::fromUtf8(exported.out);
  // Half a day in the date shows as 12:00:00, and 123456 ten-thousandths as 12.3456. The last
  // fragment is the start of the second row, where the empty text prints just like a NULL; only
  // the Describe comparison above tells them apart.
  for (const QString& expected : {QStringLiteral("200,1,-300,70000,\"ação\",\"Observação longa: xxx"),
                                  QStringLiteral("1234.5625"), QStringLiteral("-2.5"), QStringLiteral("03/15/24 12:00:00"),
                                  QStringLiteral(" Мир\""), QStringLiteral("12.3456"), QStringLiteral("\n,0,,,,")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

TEST(JetRewrite, AColumnOfAKindTheWriterHasNoFormForIsRefusedByName) {
  // Foto is declared Binary so that the finished file can be turned into the refused one by
  // changing a single byte.
  TJetTableDef t{QStringLiteral("Fotos"),
                 {{QStringLiteral("Nome"), TJetColumnType::Text, 20}, {QStringLiteral("Foto"), TJetColumnType::Binary, 10}},
                 {{QStringLiteral("a"), QByteArray("b")}}};
  QByteArray bytes = BuildJetDatabase({t});
  // The file's pages: header, usage maps, MSysObjects' definition and data, then this table's
  // definition, whose second column entry becomes an OLE object column.
  constexpr int kPage = 4096, kColumns = 63, kEntry = 25;
  // The byte is at 4 * 4096 + 63 + 25 = 16472, the type code of the second column. If the writer's
  // page layout changes, this stops the test before some unrelated byte is overwritten.
  ASSERT_EQ(bytes[4 * kPage + kColumns + kEntry], char(0x09));
  bytes[4 * kPage + kColumns + kEntry] = char(0x0B);
  TempCatalog dir;
  const QString file = dir.WriteBytes(bytes, QStringLiteral("ole.mdb"));
  // The refusal must come while reading, before there is anything to write, and must name column,
  // table and file.
  EXPECT_EQ(testsupport::DatabaseErrorText([&] { ReadJetTables(file); }),
            QStringLiteral("A coluna \"Foto\" da tabela \"Fotos\" do arquivo \"%1\" é do tipo objeto OLE, que não pode ser "
                           "gravado de novo sem perder os seus valores.")
                .arg(file));
}

TEST(JetRewrite, AMemoTooLongForItsRowIsRefusedWithTheRowAndColumn) {
  TJetTableDef t{QStringLiteral("Notas"), {{QStringLiteral("Texto"), TJetColumnType::Memo}}, {}};
  // Each of these letters takes two bytes, so the memo needs about 10000 bytes, more than a whole
  // 4096-byte page.
  t.rows.push_back({QString(5000, QChar(0x416))});
  const QString message = testsupport::DatabaseErrorText([&] { BuildJetDatabase({t}); });
  // Only the start is compared, because the sizes that follow depend on how the row is laid out.
  EXPECT_TRUE(message.startsWith(QStringLiteral("Tabela \"Notas\", linha 1: a linha ocupa"))) << message.toStdString();
}

}  // namespace
