#include "platform/crash/ExceptionReport.h"

#include <ucontext.h>

#include <QCoreApplication>
#include <QFile>
#include <map>
#include <memory>
#include <mutex>

#include "platform/crash/AsyncSafe.h"
#include "platform/crash/MachineState.h"
#include "platform/crash/ReportBuilder.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/ReportLocation.h"
#include "platform/crash/Secrets.h"
#include "platform/crash/StackWalker.h"
#include "platform/crash/ThreadCapture.h"
#include "platform/crash/ThreadStacks.h"

namespace crash {

namespace {

// How long other threads may be kept waiting while their stacks are walked.
constexpr int kCaptureWaitMs = 300;
constexpr int kHoldLimitMs = 2000;

std::mutex g_mutex;
std::map<std::string, TReportOutcome> g_reported;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// The place of an exception is the throw itself (whichever way the program got there); without a
// recorded throw, the event and receiver that caught it.
std::string PlaceKey(const TExceptionInfo& info, const QString& context) {
  if (info.throwStack.empty()) return Utf8(context);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%zx", static_cast<std::size_t>(info.throwStack.front()));
  return buf;
}

__attribute__((noinline)) std::string BuildExceptionReport(const TExceptionInfo& info, const QString& context) {
  TStackWalker walker;  // reads the modules before any thread is kept waiting
  InstallThreadCaptureHandler();
  auto snapshot = std::make_unique<TThreadSnapshot>();
  ucontext_t self;
  ::getcontext(&self);
  const bool captured = CaptureThreads(*snapshot, kCaptureWaitMs, false, kHoldLimitMs);
  const auto walked = WalkThreads(*snapshot, captured, CurrentThreadId(), self, walker);
  if (captured) ReleaseCapturedThreads();

  TReportContent c;
  c.programName = Utf8(QCoreApplication::applicationName());
  c.programVersion = Utf8(QCoreApplication::applicationVersion());
  c.pid = ::getpid();
  c.tid = CurrentThreadId();
  c.kind = "Exceção";
  c.className = Utf8(info.className);
  c.message = Utf8(info.message);
  c.context = Utf8(context);
  if (!info.throwStack.empty()) {
    std::vector<TStackFrame> frames;
    for (std::uintptr_t pc : info.throwStack) frames.push_back({pc, false});
    c.throwStack = walker.Describe(frames);
    c.place = walker.DescribeAddress(info.throwStack.front(), false);
  }
  c.threads = DescribeThreads(walked, walker);
  // Registers and instructions of the throw; without a recorded throw, those of this point, which
  // the handler that caught the exception called.
  char state[8192];
  TFixedWriter writer(state, sizeof state);
  FormatExceptionState(info.hasThrowRegisters ? info.throwRegisters : self.uc_mcontext.gregs, info.hasThrowRegisters,
                       writer);
  c.machineState = writer.Data();
  return BuildReport(c);
}

}  // namespace

TReportOutcome ReportException(const TExceptionInfo& info, const QString& context) {
  RegisterEnvironmentSecrets();
  const std::string key = Utf8(info.className) + '\n' + Utf8(info.message) + '\n' + PlaceKey(info, context);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (auto it = g_reported.find(key); it != g_reported.end()) {
    TReportOutcome again = it->second;
    again.repeated = true;
    return again;
  }
  TReportOutcome outcome;
  const std::string text = BuildExceptionReport(info, context);
  outcome.reportText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const TReportLocation location = ChooseReportLocation();
  outcome.path = location.path;
  outcome.inDataFolder = location.inDataFolder;
  if (location.path.isEmpty()) {
    outcome.error = location.error;
  } else {
    std::string error;
    outcome.written = AppendReport(QFile::encodeName(location.path).toStdString(), text, &error);
    outcome.error = QString::fromStdString(error);
  }
  g_reported[key] = outcome;
  return outcome;
}

void ForgetReportedErrors() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_reported.clear();
}

}  // namespace crash
