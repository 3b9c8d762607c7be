// bugreport.txt: whole reports appended, the oldest dropped first so that the file never passes
// 100,000 bytes, and a damaged file does not stop new reports.
#include <QFile>
#include <string>

#include "CrashFixture.h"
#include "TestWindow.h"
#include "platform/crash/ReportFile.h"
#include "platform/sysutils/Exception.h"
#include "support/ScriptedUi.h"

namespace {

std::string MakeReport(int number, std::size_t size) {
  std::string r = std::string(crash::kReportBegin) + "\nRelatório " + std::to_string(number) + "\n";
  while (r.size() + 80 < size) r += "linha de enchimento do relatório " + std::to_string(number) + " ..........\n";
  return r + crash::kReportEnd + "\n";
}

std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

void WriteRaw(const QString& path, const std::string& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content.data(), static_cast<qint64>(content.size()));
}

class ReportFile : public crashtest::CrashTest {};

TEST_F(ReportFile, ManyReportsKeepTheNewestWholeReportsWithinTheCap) {
  const std::string path = ReportPath().toStdString();
  // Sizes that do not divide the cap, and one report bigger than the whole cap.
  const std::size_t sizes[] = {7000, 13000, 30001, 9000, 45000, 120000, 3000, 26000};
  int number = 0;
  for (int round = 0; round < 5; ++round) {
    for (std::size_t size : sizes) {
      std::string error;
      ASSERT_TRUE(crash::AppendReport(path, MakeReport(++number, size), &error)) << error;
      const std::string content = ReadAll(ReportPath());
      ASSERT_LE(content.size(), crash::kMaxReportFileBytes);
      const auto reports = crash::SplitReports(content);
      ASSERT_FALSE(reports.empty());
      int previous = 0;
      for (const auto& r : reports) {
        ASSERT_TRUE(crash::IsWholeReport(r)) << r.substr(0, 200);
        const int n = std::stoi(r.substr(r.find("Relatório ") + std::string("Relatório ").size()));
        EXPECT_GT(n, previous);  // oldest first, none lost in between
        previous = n;
      }
      EXPECT_EQ(previous, number);  // the newest is always kept
    }
  }
}

TEST_F(ReportFile, AnOversizedReportIsCutAtALineAndStaysWhole) {
  const std::string cut = crash::FitReport(MakeReport(1, 250000), crash::kMaxReportFileBytes);
  EXPECT_LE(cut.size(), crash::kMaxReportFileBytes);
  EXPECT_TRUE(crash::IsWholeReport(cut));
  EXPECT_NE(cut.find("[relatório truncado"), std::string::npos);
}

TEST_F(ReportFile, ADamagedFileIsDroppedFirstAndNewReportsStayParseable) {
  // A start that is no report, and a report cut short by a power failure.
  const std::string damaged = "lixo sem cabeçalho\n" + MakeReport(1, 20000) + std::string(crash::kReportBegin) +
                              "\nRelatório 2\nmetade";
  WriteRaw(ReportPath(), damaged);
  std::string error;
  ASSERT_TRUE(crash::AppendReport(ReportPath().toStdString(), MakeReport(3, 5000), &error)) << error;
  auto reports = crash::SplitReports(ReadAll(ReportPath()));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_TRUE(crash::IsWholeReport(reports[1]));
  EXPECT_TRUE(crash::IsWholeReport(reports[3]));

  for (int n = 4; n <= 8; ++n) ASSERT_TRUE(crash::AppendReport(ReportPath().toStdString(), MakeReport(n, 20000), &error));
  reports = crash::SplitReports(ReadAll(ReportPath()));
  for (const auto& r : reports) EXPECT_TRUE(crash::IsWholeReport(r)) << r.substr(0, 120);
  EXPECT_EQ(ReadAll(ReportPath()).find("lixo"), std::string::npos);
}

TEST_F(ReportFile, ShortReportAppendedBlindlyIsBroughtBackUnderTheCap) {
  std::string content;
  for (int n = 1; n <= 9; ++n) content += MakeReport(n, 12000);  // 108,000 bytes
  WriteRaw(ReportPath(), content);
  std::string error;
  ASSERT_TRUE(crash::EnforceReportCap(ReportPath().toStdString(), &error)) << error;
  const std::string after = ReadAll(ReportPath());
  EXPECT_LE(after.size(), crash::kMaxReportFileBytes);
  EXPECT_EQ(after.find("Relatório 1\n"), std::string::npos);
  EXPECT_NE(after.find("Relatório 9\n"), std::string::npos);
}

TEST_F(ReportFile, RealExceptionReportsKeepTheFileUnderTheCap) {
  crashtest::TestWindow window;
  int n = 0;
  window.onClick = [&] { throw sysutils::EDatabaseError(QStringLiteral("falha número %1").arg(n)); };
  for (n = 1; n <= 12; ++n) {
    testsupport::ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(nullptr, "ButtonContinue"));
    window.Click();
    const std::string content = ReadAll(ReportPath());
    ASSERT_LE(content.size(), crash::kMaxReportFileBytes);
    for (const auto& r : crash::SplitReports(content)) ASSERT_TRUE(crash::IsWholeReport(r));
    ASSERT_NE(content.find("falha número " + std::to_string(n) + "\n"), std::string::npos);
  }
  EXPECT_EQ(ReadAll(ReportPath()).find("falha número 1\n"), std::string::npos) << "the oldest report was not dropped";
}

}  // namespace
