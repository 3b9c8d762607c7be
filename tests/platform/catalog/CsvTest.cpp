// CSV as RFC 4180 has it, and the table built from it for the writer.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/catalog/Csv.h"
#include "platform/catalog/CsvTable.h"
#include "platform/sysutils/Exception.h"

using namespace catalog;

namespace {

// Records as "line:field|field", quoted fields in brackets.
QStringList Show(const std::vector<TCsvRecord>& records) {
  QStringList out;
  for (const TCsvRecord& r : records) {
    QStringList fields;
    // The brackets keep a quoted empty field, shown as [], apart from an unquoted one, shown as
    // nothing. The difference matters later: CsvToJetTable makes empty text of the first and NULL
    // of the second in a Text column.
    for (const TCsvField& f : r.fields) fields << (f.quoted ? QStringLiteral("[%1]").arg(f.text) : f.text);
    out << QStringLiteral("%1:%2").arg(r.line).arg(fields.join(QLatin1Char('|')));
  }
  return out;
}

// Runs fn and returns the message of the sysutils exception it throws. When nothing is thrown, the
// fixed text returned matches no expected message, so the comparison fails and shows it.
// Exceptions of other types pass through and fail the test by themselves.
template <typename Fn>
QString ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const sysutils::Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<nenhum erro>");
}

}  // namespace

TEST(Csv, ReadsRecordsAsRfc4180WritesThem) {
  struct Case {
    QString text;
    QStringList records;
  } cases[] = {
      {QStringLiteral("a,b\r\n1,2\r\n"), {"1:a|b", "2:1|2"}},
      {QStringLiteral("a,b\n1,2"), {"1:a|b", "2:1|2"}},
      {QStringLiteral("a,,\n"), {"1:a||"}},
      {QStringLiteral("\"x, y\",\"ele disse \"\"oi\"\"\",\"\"\n"), {"1:[x, y]|[ele disse \"oi\"]|[]"}},
      {QStringLiteral("\"duas\r\nlinhas\",b\nc,d\n"), {"1:[duas\r\nlinhas]|b", "3:c|d"}},
      {QStringLiteral("a\n\n\r\nb\n"), {"1:a", "4:b"}},
      {QStringLiteral(" a , b \r"), {"1: a | b "}},
      {QStringLiteral("ação,Мир\n"), {QStringLiteral("1:ação|Мир")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(ParseCsv(c.text, QStringLiteral("f.csv"))), c.records) << c.text.toStdString();
}

TEST(Csv, RefusesWhatIsNotCsvNamingTheLine) {
  // For a quote that is never closed the message names the line where the field opens, here 2,
  // although the input runs on to its end before the error can be known.
  struct Case {
    QString text;
    QString message;
  } cases[] = {
      {QStringLiteral("a\n\"aberto,b\n"), QStringLiteral("\"f.csv\", linha 2: falta a aspa que fecha o campo.")},
      {QStringLiteral("a\nb\n\"x\"y\n"),
       QStringLiteral("\"f.csv\", linha 3: há texto depois da aspa que fecha um campo.")},
      {QStringLiteral("a\nme\"io\n"), QStringLiteral("\"f.csv\", linha 2: aspa no meio de um campo sem aspas.")},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { ParseCsv(c.text, QStringLiteral("f.csv")); }), c.message);
}

TEST(Csv, ReadsUtf8FilesOnly) {
  QTemporaryDir dir;
  // Returns the full path of the file it wrote. The QFile is closed by its destructor on return,
  // so the bytes are on disk before ReadUtf8File opens the path.
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  };
  // The literal is split after the byte order mark because a hex escape takes every hex digit that
  // follows: \xBFa would be read as one escape too large for a char. The mark itself must not
  // appear in the text.
  EXPECT_EQ(ReadUtf8File(write("bom.csv",
                               "\xEF\xBB\xBF"
                               "a\xC3\xA7\xC3\xA3o")),
            QStringLiteral("ação"));
  // 0xE7 opens a three-byte UTF-8 sequence, but 0xE3 is not a continuation byte, so these Latin-1
  // bytes cannot pass as UTF-8.
  EXPECT_TRUE(
      ErrorOf([&] { ReadUtf8File(write("latin1.csv", "a\xE7\xE3o")); }).contains(QStringLiteral("não está em UTF-8")));
  EXPECT_TRUE(
      ErrorOf([&] { ReadUtf8File(dir.filePath(QStringLiteral("falta.csv"))); }).contains(QStringLiteral("falta.csv")));
}

TEST(CsvTable, BuildsTheTableFromTheNamedColumns) {
  // The flag after each definition says whether the header must name that column; Flag is the one
  // that may be left out.
  const std::vector<TCsvColumn> columns = {
      {{QStringLiteral("Nome"), TJetColumnType::Text, 5}, true},
      {{QStringLiteral("Tipo"), TJetColumnType::Integer, 0}, true},
      {{QStringLiteral("Flag"), TJetColumnType::Integer, 0}, false},
      {{QStringLiteral("Porta"), TJetColumnType::LongInteger, 0}, true},
  };
  // Columns in another order and letter case; the optional one absent.
  const TJetTableDef t =
      CsvToJetTable(QStringLiteral("T"), columns, QStringLiteral("porta,NOME,Tipo\n 50000 ,O'B,+1\n,,\n-1,\"\",\"\"\n"),
                    QStringLiteral("f.csv"));
  // An absent optional column is dropped from the table, not filled with NULL, and the others
  // follow the declared order rather than that of the header: Nome, Tipo, Porta.
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[0].name, QStringLiteral("Nome"));
  EXPECT_EQ(t.columns[2].name, QStringLiteral("Porta"));
  ASSERT_EQ(t.rows.size(), 3u);
  // The cells move with their columns, so 50000, first in the file, ends up last. Spaces around a
  // number and a leading plus sign are accepted.
  EXPECT_EQ(t.rows[0], (std::vector<TJetCell>{QStringLiteral("O'B"), qint64(1), qint64(50000)}));
  EXPECT_EQ(t.rows[1], (std::vector<TJetCell>{std::monostate{}, std::monostate{}, std::monostate{}}));
  // A quoted empty field is empty text in a Text column but still NULL in a number column. The
  // variants compare the kind they hold as well, so an empty QString here would not equal a NULL.
  EXPECT_EQ(t.rows[2], (std::vector<TJetCell>{QString(), std::monostate{}, qint64(-1)}));
}

TEST(CsvTable, RefusesWhatTheCatalogueCannotHoldNamingLineAndColumn) {
  const std::vector<TCsvColumn> columns = {
      {{QStringLiteral("Nome"), TJetColumnType::Text, 5}, true},
      {{QStringLiteral("Tipo"), TJetColumnType::Integer, 0}, true},
      {{QStringLiteral("Flag"), TJetColumnType::Integer, 0}, false},
  };
  struct Case {
    QString csv;
    QString message;
  } cases[] = {
      {QString(), QStringLiteral("\"f.csv\", linha 1: falta a linha de cabeçalho com os nomes das colunas.")},
      {QStringLiteral("Nome,Tipo,Outra\n"),
       QStringLiteral("\"f.csv\", linha 1: coluna desconhecida \"Outra\" (as colunas são: Nome, Tipo, Flag).")},
      {QStringLiteral("Nome,Tipo,nome\n"), QStringLiteral("\"f.csv\", linha 1: a coluna \"nome\" aparece duas vezes.")},
      {QStringLiteral("Nome,Flag\n"), QStringLiteral("\"f.csv\", linha 1: falta a coluna obrigatória \"Tipo\".")},
      {QStringLiteral("Nome,Tipo\na,1\nb\n"),
       QStringLiteral("\"f.csv\", linha 3: a linha tem 1 campos e o cabeçalho 2.")},
      {QStringLiteral("Nome,Tipo\na,um\n"),
       QStringLiteral("\"f.csv\", linha 2: coluna \"Tipo\": \"um\" não é um número inteiro.")},
      {QStringLiteral("Nome,Tipo\na,1.5\n"),
       QStringLiteral("\"f.csv\", linha 2: coluna \"Tipo\": \"1.5\" não é um número inteiro.")},
      {QStringLiteral("Nome,Tipo\na,40000\n"),
       QStringLiteral("\"f.csv\", linha 2: coluna \"Tipo\": 40000 não cabe numa coluna Integer (de -32768 a 32767).")},
      {QStringLiteral("Nome,Tipo\n\"seis\nseis\",1\n"),
       QStringLiteral("\"f.csv\", linha 2: coluna \"Nome\": o texto tem 9 caracteres e a coluna guarda no máximo 5.")},
      {QStringLiteral("Nome,Tipo\na\U0001D11E,1\n"),
       QStringLiteral(
           "\"f.csv\", linha 2: coluna \"Nome\": o caractere U+1D11E está fora do plano básico do Unicode, que "
           "um arquivo Jet não guarda.")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { CsvToJetTable(QStringLiteral("T"), columns, c.csv, QStringLiteral("f.csv")); }), c.message);
}
