// Figures of the crash reporter: the cost every throw pays for the throw-site record, the time to
// write the report of an exception, the report file's rewrite when full, and the screenshot.
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <string>

#include "BenchRegistry.h"
#include "platform/crash/ExceptionInfo.h"
#include "platform/crash/ExceptionReport.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/Screenshot.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"

namespace {

__attribute__((noinline)) void ThrowFrom(int depth) {
  if (depth == 0) throw sysutils::EConvertError(QStringLiteral("'abc' não é um valor inteiro válido"));
  ThrowFrom(depth - 1);
  asm volatile("");  // keeps the recursion from becoming a loop
}

double Milliseconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ZORV_BENCH(crash_bench) {
  const int throws = 5000;
  const double seconds = bench::BestSeconds(5, [] {
    for (int i = 0; i < throws; ++i) {
      try {
        ThrowFrom(8);
      } catch (const sysutils::Exception&) {
      }
    }
  });
  report("crash_throw_catch_us", seconds / throws * 1e6);

  QTemporaryDir dir;
  sysutils::SetExecutableDirOverride(dir.path());
  std::exception_ptr error;
  try {
    ThrowFrom(8);
  } catch (...) {
    error = std::current_exception();
  }
  const crash::TExceptionInfo info = crash::DescribeException(error);
  crash::ForgetReportedErrors();
  report("crash_report_first_ms", Milliseconds([&] { crash::ReportException(info, QStringLiteral("bench")); }));
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    crash::ForgetReportedErrors();
    best = std::min(best, Milliseconds([&] { crash::ReportException(info, QStringLiteral("bench")); }));
  }
  report("crash_report_ms", best);

  // A full file: every new report rewrites it without its oldest reports.
  const std::string path = (dir.path() + QStringLiteral("/cheio.txt")).toStdString();
  std::string filler = std::string(crash::kReportBegin) + "\n";
  while (filler.size() < 20000) filler += "linha de um relatório antigo com algum texto de enchimento\n";
  filler += std::string(crash::kReportEnd) + "\n";
  std::string error_;
  for (int i = 0; i < 5; ++i) crash::AppendReport(path, filler, &error_);
  report("crash_append_full_file_ms", bench::BestSeconds(5, [&] { crash::AppendReport(path, filler, &error_); }) * 1e3);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (int i = 0; i < 30; ++i) layout->addWidget(new QLabel(QStringLiteral("Regra %1: parâmetro, mensagem e comando").arg(i)));
  window.resize(1024, 768);
  window.show();
  QByteArray png;
  report("crash_screenshot_ms", bench::BestSeconds(5, [&] { png = crash::CaptureProgramWindows(); }) * 1e3);
  report("crash_screenshot_kib", png.size() / 1024.0);
  sysutils::SetExecutableDirOverride(QString());
}
