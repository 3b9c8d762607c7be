// The short report a fatal signal leaves when the full one could not be produced: written with
// system calls only, it must still be a whole report with the essentials.
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include <QFile>
#include <atomic>
#include <memory>
#include <thread>

#include "CrashFixture.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/ShortReport.h"
#include "platform/crash/ThreadCapture.h"
#include "support/ScriptedUi.h"

namespace {

class ShortReport : public crashtest::CrashTest {};

TEST_F(ShortReport, IsAWholeReportWithRegistersMemoryThreadsAndModules) {
  std::atomic<bool> stop{false};
  std::atomic<bool> named{false};
  std::thread worker([&] {
    pthread_setname_np(pthread_self(), "TrabalhoCurto");
    named = true;
    while (!stop) ::usleep(1000);
  });
  testsupport::WaitFor([&] { return named.load(); });
  // A report cut short by an earlier failure sits at the end of the file.
  {
    QFile f(ReportPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(crash::kReportBegin) + "\nRelatório anterior\n" + crash::kReportEnd + "\n" +
            crash::kReportBegin + "\nmetade de um relatório");
  }
  static char page[64] = "dados em torno do endereço";
  auto event = std::make_unique<crash::TFatalEvent>();
  event->signal = SIGSEGV;
  event->info.si_code = SEGV_MAPERR;
  event->info.si_addr = page + 8;
  ::getcontext(&event->context);
  event->tid = ::gettid();
  crash::InstallThreadCaptureHandler();
  auto threads = std::make_unique<crash::TThreadSnapshot>();
  ASSERT_TRUE(crash::CaptureThreads(*threads, 300, false, 1000));
  crash::ReleaseCapturedThreads();
  event->threads = threads.get();
  event->appName = "zorv-regras";
  event->exePath = "/opt/zorv/zorv-regras";
  static char scratch[crash::kShortReportScratchBytes];

  ASSERT_TRUE(crash::AppendShortReport(ReportPath().toLocal8Bit().constData(), *event, scratch, sizeof scratch));
  stop = true;
  worker.join();

  const QString file = ReadReportFile();
  const auto reports = crash::SplitReports(file.toStdString());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_TRUE(crash::IsWholeReport(reports[0]));
  EXPECT_TRUE(crash::IsWholeReport(reports[2]));
  const QString last = QString::fromStdString(reports[2]);
  for (const char* part : {"Classe: SIGSEGV", "endereço não mapeado", "Programa: zorv-regras", "-- Registradores --",
                           "  RIP ", "Bytes em torno do endereço da falha", "dados em torno", "[thread do erro]",
                           "\"TrabalhoCurto\"", "-- Módulos carregados --", "test_crash",
                           "o relatório completo (pilhas, processos, hardware) não pôde ser gerado"}) {
    EXPECT_TRUE(last.contains(QString::fromUtf8(part))) << part;
  }
}

// A file of whole reports of about `each` bytes, `count` of them, marked "antigo 0", "antigo 1"...
QByteArray OldReports(int count, int each) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    QByteArray report = QByteArray(crash::kReportBegin) + "\nantigo " + QByteArray::number(i) + "\n";
    while (report.size() < each - 80) report += "linha de um relatório antigo com algum texto de enchimento\n";
    out += report + crash::kReportEnd + "\n";
  }
  return out;
}

struct CapCase {
  const char* name;
  int oldReports;
  int oldReportBytes;
  std::size_t cap;
  bool keepsAll;  // every old report still fits
  bool cut;       // the new report itself was cut to the cap, and alone in the file
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class ShortReportCap : public crashtest::CrashTest, public testing::WithParamInterface<CapCase> {};

// The short report of a fatal signal is the only one written when the full one failed and the box
// could not start: it keeps the cap itself.
TEST_P(ShortReportCap, KeepsTheFileWithinItsCap) {
  const CapCase& c = GetParam();
  {
    QFile f(ReportPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(OldReports(c.oldReports, c.oldReportBytes));
  }
  auto event = std::make_unique<crash::TFatalEvent>();
  event->signal = SIGBUS;
  ::getcontext(&event->context);
  event->tid = ::gettid();
  event->appName = "zorv-regras";
  event->fullReportProblem = "o processo que o gravava falhou";
  static char scratch[crash::kShortReportScratchBytes];

  ASSERT_TRUE(crash::AppendShortReport(ReportPath().toLocal8Bit().constData(), *event, scratch, sizeof scratch, c.cap));

  const std::string file = ReadReportFile().toStdString();
  EXPECT_LE(file.size(), c.cap);
  const auto reports = crash::SplitReports(file);
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) EXPECT_TRUE(crash::IsWholeReport(r)) << r.substr(0, 200);
  EXPECT_NE(reports.back().find("Classe: SIGBUS"), std::string::npos);
  EXPECT_NE(reports.back().find("(o processo que o gravava falhou)"), std::string::npos);
  EXPECT_EQ(reports.back().find("[relatório truncado") != std::string::npos, c.cut);
  if (c.cut) {
    EXPECT_EQ(reports.size(), 1u);
    return;
  }
  // The old reports kept are the newest ones, and one more would not have fitted.
  const int kept = static_cast<int>(reports.size()) - 1;
  for (int i = 0; i < kept; ++i) {
    const int expected = c.oldReports - kept + i;
    EXPECT_NE(reports[i].find("\nantigo " + std::to_string(expected) + "\n"), std::string::npos) << i;
  }
  if (c.keepsAll) EXPECT_EQ(kept, c.oldReports);
  else EXPECT_GT(file.size() + reports.front().size(), c.cap);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShortReportCap,
    testing::Values(CapCase{"RoomLeft", 2, 10000, crash::kMaxReportFileBytes, true, false},
                    CapCase{"NearTheCap", 5, 19900, crash::kMaxReportFileBytes, false, false},
                    CapCase{"AlreadyPastTheCap", 9, 20000, crash::kMaxReportFileBytes, false, false},
                    CapCase{"ReportLongerThanTheCap", 3, 2000, 6000, false, true}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

}  // namespace
