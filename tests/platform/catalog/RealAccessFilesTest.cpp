// Files written by Microsoft Access 2003 read as mdbtools' own export reads them.
#include <gtest/gtest.h>

#include "CatalogTestSupport.h"
#include "platform/catalog/Csv.h"
#include "platform/sysutils/Exception.h"

using namespace catalog;
using catalogtest::AccessFile;
using catalogtest::ConnectionString;
using catalogtest::Select;

namespace {

// The table as mdb-export prints it, parsed: header first.
std::vector<TCsvRecord> Export(const QString& file, const QString& table) {
  // A gtest ASSERT needs a void function, so a failed run is only recorded here and whatever was
  // printed is still parsed. The caller checks the size before it uses the rows.
  const catalogtest::ProcessResult r = catalogtest::RunProcess(QStringLiteral("mdb-export"), {file, table});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return ParseCsv(QString::fromUtf8(r.out), QStringLiteral("mdb-export"));
}

}  // namespace

TEST(RealAccessFiles, CompressedAndPlainUnicodeTextReadAsMdbExportReadsIt) {
  const QString file = AccessFile(QStringLiteral("testUnicodeCompV2003.mdb"));
  const std::vector<TCsvRecord> expected = Export(file, QStringLiteral("Table"));
  // The header and at least two rows must be there, so an empty export cannot pass as agreement.
  ASSERT_GT(expected.size(), 2u);

  TADOQuery q;
  q.SetConnectionString(ConnectionString(file));
  q.SetSQL(QStringLiteral("Select * From Table order By ID"));
  q.Open();
  // One record less than the export, whose first one is the header. A mismatch must stop the test,
  // because the loop indexes the export by the query's rows.
  ASSERT_EQ(q.RecordCount(), static_cast<int>(expected.size()) - 1);
  // Starts past the header. Rows are paired by position, so the export must list them in ID order,
  // as the query does.
  size_t r = 1;
  for (q.First(); !q.Eof(); q.Next(), ++r) {
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID"))->AsString(), expected[r].fields[0].text);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Unicode"))->AsString(), expected[r].fields[1].text) << "ID " << r;
  }
  // The table name is accepted bare here and in brackets below. Both filters compare text outside
  // ASCII, each matching a single row.
  EXPECT_EQ(Select(file, QStringLiteral("Select * From Table Where Unicode = 'МИР'"), QStringLiteral("ID")),
            QStringList{QStringLiteral("3")});
  EXPECT_EQ(Select(file, QStringLiteral("Select * From [Table] Where Unicode = 'ÄÄKKÖSIÄ'"), QStringLiteral("ID")),
            QStringList{QStringLiteral("2")});
}

TEST(RealAccessFiles, FixedLengthTextAndOtherKindsOfColumn) {
  const QString file = AccessFile(QStringLiteral("fixedTextTestV2003.mdb"));
  TADOQuery q;
  q.SetConnectionString(ConnectionString(file));
  q.SetSQL(QStringLiteral("Select * From users order By i_user_id"));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  // The expected text has no trailing blanks, so a value padded to the column's width would fail.
  EXPECT_EQ(q.FieldByName(QStringLiteral("c_user_login"))->AsString(), QStringLiteral("CORE USER"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("c_flag_"))->AsString(), QStringLiteral("N"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("i_user_type"))->AsInteger(), 16408);
  EXPECT_EQ(q.FieldByName(QStringLiteral("i_user_merch"))->AsInteger(), -1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("d_stamp_"))->AsString(), QStringLiteral("05/11/2009 23:41:28"));
  q.Next();
  EXPECT_EQ(q.FieldByName(QStringLiteral("c_user_pwd"))->AsString(), QStringLiteral("X03MO1qnZdYdgyfeuILPmQ=="));
  EXPECT_EQ(q.FieldByName(QStringLiteral("i_user_merch"))->AsInteger(), 120);
}

TEST(RealAccessFiles, AFileWithOnlySystemTablesHasNoCatalogue) {
  const QString file = AccessFile(QStringLiteral("empty2003.mdb"));
  TADOQuery q;
  q.SetConnectionString(ConnectionString(file));
  q.SetSQL(QStringLiteral("Select * From Conexoes order By NomeConexao"));
  try {
    // The error must come from opening the query: one thrown by the calls above would escape the
    // try block and fail the test.
    q.Open();
    FAIL() << "no error";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A tabela \"Conexoes\" não existe no arquivo \"%1\".").arg(file));
  }
}
