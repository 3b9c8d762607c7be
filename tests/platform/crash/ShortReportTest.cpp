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
  static char scratch[96 * 1024];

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

}  // namespace
