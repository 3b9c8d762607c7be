// Files of our Jet writer as the mdbtools programs read them, and what the writer refuses.
#include <gtest/gtest.h>

#include "CatalogTestSupport.h"
#include "platform/catalog/Csv.h"
#include "platform/catalog/JetText.h"
#include "platform/sysutils/Exception.h"

using namespace catalog;
using catalogtest::RunProcess;
using catalogtest::TempCatalog;

namespace {

// NULL is the variant's empty alternative, which is not the same cell as an empty QString.
const TJetCell kNull = std::monostate{};

// GCC 12 at -O3 warns that the push_back after the three-element vector writes past its 96 bytes,
// not seeing that push_back grows the vector first (a known false alarm of -Wstringop-overflow in
// the inlined library code); it is silenced for this function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// Builds the connection table with or without its optional column. The three rows cover quotes, a
// comma, negative numbers, Cyrillic text, NULL and empty text; tests below rely on their order and
// values.
TJetTableDef Catalogue(bool withFlag) {
  TJetTableDef t{QStringLiteral("Conexoes"),
                 {{QStringLiteral("NomeConexao"), TJetColumnType::Text, 255},
                  {QStringLiteral("TipoServidor"), TJetColumnType::Integer, 0},
                  {QStringLiteral("Password"), TJetColumnType::Text, 255}},
                 {}};
  // The optional column goes between Password and Porta, so the row helper has to insert its cell
  // at the same place. If only one of them did, the number of cells would no longer match the
  // columns.
  if (withFlag) t.columns.push_back({QStringLiteral("FlagSenhasCriptografadas"), TJetColumnType::Integer, 0});
  t.columns.push_back({QStringLiteral("Porta"), TJetColumnType::LongInteger, 0});
  auto row = [&](TJetCell name, TJetCell tipo, TJetCell password, TJetCell flag, TJetCell porta) {
    std::vector<TJetCell> r{std::move(name), std::move(tipo), std::move(password)};
    if (withFlag) r.push_back(std::move(flag));
    r.push_back(std::move(porta));
    t.rows.push_back(r);
  };
  row(QStringLiteral("O'Brien"), qint64(0), QStringLiteral("se\"nha"), qint64(1), qint64(50000));
  // This password is NULL while the next row's is empty text, so both forms go through the writer.
  row(QStringLiteral("Produção, matriz"), qint64(-7), kNull, kNull, qint64(-2147483647));
  row(QStringLiteral("Мир"), kNull, QStringLiteral(""), qint64(0), kNull);
  return t;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

}  // namespace

TEST(JetWriter, MdbToolsProgramsReadTheFile) {
  TempCatalog dir;
  const QString path = dir.Write({Catalogue(true)});

  const auto tables = RunProcess(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
  EXPECT_EQ(tables.exitCode, 0);
  // The output must be this one name: MSysObjects is in the file too, but mdb-tables leaves system
  // tables out unless asked for them.
  EXPECT_EQ(Text(tables.out).trimmed(), QStringLiteral("Conexoes"));
  // The error stream is checked beside the exit code, since a program can print warnings about a
  // file and still exit with 0.
  EXPECT_TRUE(tables.err.isEmpty()) << tables.err.toStdString();

  const auto schema = RunProcess(QStringLiteral("mdb-schema"), {path});
  EXPECT_EQ(schema.exitCode, 0);
  EXPECT_TRUE(schema.err.isEmpty()) << schema.err.toStdString();
  for (const char* line : {"[NomeConexao]\t\t\tText (255)", "[TipoServidor]\t\t\tInteger",
                           "[FlagSenhasCriptografadas]\t\t\tInteger", "[Porta]\t\t\tLong Integer"})
    EXPECT_TRUE(Text(schema.out).contains(QString::fromUtf8(line))) << line << "\n" << schema.out.toStdString();

  const auto exported = RunProcess(QStringLiteral("mdb-export"), {path, QStringLiteral("Conexoes")});
  EXPECT_EQ(exported.exitCode, 0);
  EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
  // Our own CSV parser undoes the quoting of mdb-export, so the comma and the quotes inside values
  // can be compared as plain text.
  const std::vector<TCsvRecord> rows = ParseCsv(Text(exported.out), QStringLiteral("mdb-export"));
  // One header record and three rows. It has to be an ASSERT, because the checks below index up to
  // rows[3].
  ASSERT_EQ(rows.size(), 4u);
  auto values = [](const TCsvRecord& r) {
    QStringList l;
    for (const auto& f : r.fields) l << f.text;
    return l;
  };
  EXPECT_EQ(values(rows[0]),
            (QStringList{"NomeConexao", "TipoServidor", "Password", "FlagSenhasCriptografadas", "Porta"}));
  EXPECT_EQ(values(rows[1]), (QStringList{"O'Brien", "0", "se\"nha", "1", "50000"}));
  // NULL and empty text both arrive as an empty field, here and in the next row, so this export
  // cannot show which of them was stored.
  EXPECT_EQ(values(rows[2]), (QStringList{QStringLiteral("Produção, matriz"), "-7", "", "", "-2147483647"}));
  EXPECT_EQ(values(rows[3]), (QStringList{QStringLiteral("Мир"), "", "", "0", ""}));
}

TEST(JetWriter, ACatalogueWithoutTheOptionalColumn) {
  TempCatalog dir;
  const QString path = dir.Write({Catalogue(false)});
  const auto schema = RunProcess(QStringLiteral("mdb-schema"), {path});
  EXPECT_FALSE(Text(schema.out).contains(QStringLiteral("FlagSenhasCriptografadas")));
  TADOQuery q;
  q.SetConnectionString(catalogtest::ConnectionString(path));
  q.SetSQL(QStringLiteral("Select * From Conexoes"));
  q.Open();
  // FindField answers a missing column with a null pointer, which lets a caller ask whether the
  // optional column exists.
  EXPECT_EQ(q.FindField(QStringLiteral("FlagSenhasCriptografadas")), nullptr);
  // Open leaves the query on the first row, so no call to First is needed. Porta now comes one
  // place earlier and must still be found by name.
  EXPECT_EQ(q.FieldByName(QStringLiteral("Porta"))->AsInteger(), 50000);
}

TEST(JetWriter, MdbExportReadsEveryPageOfLargeTables) {
  TempCatalog dir;
  TJetTableDef small{QStringLiteral("Mil"), {{QStringLiteral("Nome"), TJetColumnType::Text, 255}}, {}};
  for (int i = 0; i < 1000; ++i) small.rows.push_back({QStringLiteral("Conexão de nome comprido número %1").arg(i)});
  TJetTableDef big{QStringLiteral("Grande"),
                   {{QStringLiteral("A"), TJetColumnType::Text, 255},
                    {QStringLiteral("B"), TJetColumnType::Text, 255},
                    {QStringLiteral("C"), TJetColumnType::Text, 255},
                    {QStringLiteral("D"), TJetColumnType::Text, 255}},
                   {}};
  for (int i = 0; i < 600; ++i) {
    // At most 250 + 3 = 253 characters, within the 255 allowed. They take about 500 bytes, so a
    // row of four needs about 2000, no more than two rows fit in a 4096-byte page, and the 600
    // rows spread over at least 300 pages.
    const QString t = QString(250, QChar(0x0436)) + QString::number(i);
    big.rows.push_back({t, t, t, t});
  }
  const QString path = dir.Write({small, big});
  for (const auto& [table, rows] : {std::pair(QStringLiteral("Mil"), 1000), std::pair(QStringLiteral("Grande"), 600)}) {
    const auto exported = RunProcess(QStringLiteral("mdb-export"), {path, table});
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();
    const auto records = ParseCsv(Text(exported.out), QStringLiteral("mdb-export"));
    // The extra record is the header. The count shows that no page was skipped or read twice.
    ASSERT_EQ(static_cast<int>(records.size()), rows + 1) << table.toStdString();
    // The last row must carry the last number, 999 or 599, so the rows also end in the order in
    // which they were added.
    EXPECT_TRUE(records.back().fields[0].text.endsWith(QString::number(rows - 1)));
  }
}

TEST(JetWriter, TextIsStoredCompressedOnlyWhenThatIsShorterAndReadsBack) {
  // Compressed text costs a two-byte marker plus one byte per character, against two bytes per
  // character plain. At two characters both come to 4; at three, 5 beats 6. The letter Ā does not
  // fit in one byte, and a zero character would be read as the switch between the two forms, so
  // those three-character texts stay at 6.
  struct Case {
    QString text;
    int size;
  } cases[] = {
      {QString(), 0},
      {QStringLiteral("a"), 2},
      {QStringLiteral("ab"), 4},
      {QStringLiteral("abc"), 5},
      {QStringLiteral("ÿçã"), 5},
      {QStringLiteral("aĀb"), 6},
      {QString(QChar(0)) + QStringLiteral("ab"), 6},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = EncodeJetText(c.text);
    EXPECT_EQ(bytes.size(), c.size) << c.text.toStdString();
    EXPECT_EQ(DecodeJetText(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<int>(bytes.size())),
              c.text);
  }
  // A byte 0 inside compressed text switches to two-byte characters and back.
  const unsigned char mixed[] = {0xFF, 0xFE, 'a', 0, 0x16, 0x04, 0, 'b'};
  // After the marker FF FE, a is one byte; the 0 switches to two-byte characters, 16 04 is U+0416
  // with the low byte first, the next 0 switches back, and b is one byte again.
  EXPECT_EQ(DecodeJetText(mixed, sizeof mixed), QStringLiteral("aЖb"));
}

TEST(JetWriter, RefusesWhatAJetFileCannotHold) {
  const TJetColumnDef text{QStringLiteral("T"), TJetColumnType::Text, 10};
  const TJetColumnDef small{QStringLiteral("I"), TJetColumnType::Integer, 0};
  const TJetColumnDef large{QStringLiteral("L"), TJetColumnType::LongInteger, 0};
  // The cases sit on both sides of each limit: 10 characters pass and 11 do not, -32768 passes and
  // 32768 does not. The value past INT32_MAX is widened to 64 bits before 1 is added, so the sum
  // itself does not overflow.
  struct Case {
    TJetColumnDef column;
    TJetCell cell;
    const char* problem;  // empty: accepted
  } cases[] = {
      {text, QString(10, QLatin1Char('x')), ""},
      {text, QString(11, QLatin1Char('x')), "o texto tem 11 caracteres e a coluna guarda no máximo 10"},
      {text, QStringLiteral("a\U0001F600"), "o caractere U+1F600 está fora do plano básico do Unicode"},
      {text, kNull, ""},
      {small, qint64(-32768), ""},
      {small, qint64(32768), "32768 não cabe numa coluna Integer (de -32768 a 32767)"},
      {large, qint64(INT32_MIN), ""},
      {large, qint64(INT32_MAX) + 1, "2147483648 não cabe numa coluna Long Integer"},
      {large, QStringLiteral("12a"), "\"12a\" não é um número inteiro"},
  };
  for (const Case& c : cases) {
    const QString problem = JetCellProblem(c.column, c.cell);
    // An accepted cell needs its own check, because startsWith with an empty prefix is true for
    // any message and would hide a refusal.
    if (*c.problem == '\0')
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
      EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.problem))) << problem.toStdString();
  }

  // Returns the message with which the writer refuses the tables, or a fixed text that none of the
  // checks below looks for, so a table wrongly accepted fails its check.
  auto error = [](const std::vector<TJetTableDef>& tables) {
    try {
      BuildJetDatabase(tables);
    } catch (const sysutils::EDatabaseError& e) {
      return e.Message();
    }
    return QStringLiteral("<nenhum erro>");
  };
  // A valid table that the first two checks vary: one adds a bad row, the other passes it twice.
  const TJetTableDef ok{QStringLiteral("T"), {text}, {{QStringLiteral("a")}}};
  TJetTableDef tooLong = ok;
  tooLong.rows.push_back({QString(11, QLatin1Char('x'))});
  EXPECT_EQ(
      error({tooLong}),
      QStringLiteral("Tabela \"T\", linha 2, coluna \"T\": o texto tem 11 caracteres e a coluna guarda no máximo 10."));
  EXPECT_TRUE(error({ok, ok}).contains(QStringLiteral("aparece duas vezes")));
  EXPECT_TRUE(error({{QStringLiteral("U"), {text, text}, {}}}).contains(QStringLiteral("aparece duas vezes")));
  // One table is enough for a duplicate here, because the writer puts its own MSysObjects into
  // every file.
  EXPECT_TRUE(error({{QStringLiteral("MSysObjects"), {text}, {}}}).contains(QStringLiteral("aparece duas vezes")));
  EXPECT_TRUE(error({{QString(), {text}, {}}}).contains(QStringLiteral("sem nome")));
  EXPECT_TRUE(error({{QStringLiteral("U"), {}, {}}}).contains(QStringLiteral("não tem colunas")));
  // 256 is one past the longest Text column, and the definition is refused although the table has
  // no rows.
  EXPECT_TRUE(error({{QStringLiteral("U"), {{QStringLiteral("T"), TJetColumnType::Text, 256}}, {}}})
                  .contains(QStringLiteral("de 1 a 255")));
  EXPECT_TRUE(error({{QStringLiteral("U"), {text}, {{QStringLiteral("a"), QStringLiteral("b")}}}})
                  .contains(QStringLiteral("2 valores para 1 colunas")));
}
