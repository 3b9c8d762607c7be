#include "platform/crash/FatalSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/crash/AsyncSafe.h"
#include "platform/crash/MachineState.h"
#include "platform/crash/ReportBuilder.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/ReportLocation.h"
#include "platform/crash/Secrets.h"
#include "platform/crash/StackWalker.h"
#include "platform/crash/ShortReport.h"
#include "platform/crash/SystemInfo.h"
#include "platform/crash/ThreadCapture.h"
#include "platform/crash/ThreadStacks.h"

extern char** environ;

namespace crash {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAltStackSize = 2 * 1024 * 1024;
// The child that writes the full report tells each step it finishes. It may fail to get
// anywhere: it is a copy of a process whose other threads were stopped wherever they were, so a
// lock one of them held (the allocator's, when the crash hit inside it) is held for ever in the
// copy. A child that makes no step for this long is taken as stuck, and one that has not finished
// after the longer limit is given up; either way the short report is written instead, so that the
// crash box never waits long.
constexpr int kReportChildStallMs = 2000;
constexpr int kReportChildMs = 6000;
constexpr int kMaxWindowAreas = 16;
constexpr int kMaxArguments = 256;

// Values the handler reads are kept in two copies; writers fill the idle one and then switch, so
// the handler never sees half of an update.
struct Settings {
  char reportPath[PATH_MAX];
  char inDataFolder[2];
  char appName[256];
  char appVersion[64];
  char windowAreas[kMaxWindowAreas * 48];
};

struct State {
  std::atomic<bool> installed{false};
  char exePath[PATH_MAX] = {};
  Settings settings[2] = {};
  std::atomic<int> current{0};
  char terminateInfo[2048] = {};
  int argc = 0;
  char** argv = nullptr;
  std::atomic<pid_t> owner{0};
  TFatalEvent event;  // the fatal signal being handled
  bool captured = false;
};

State g;
TThreadSnapshot g_snapshot;
char g_text[kShortReportScratchBytes];
char g_description[1024];
char g_fdText[16];

const Settings& Current() { return g.settings[g.current.load()]; }

// Writers of settings are normal code and rare; a mutex-free copy-and-switch is enough.
template <typename Fn>
void UpdateSettings(Fn change) {
  static std::atomic<bool> busy{false};
  while (busy.exchange(true)) {
  }
  const int idle = 1 - g.current.load();
  g.settings[idle] = g.settings[1 - idle];
  change(g.settings[idle]);
  g.current.store(idle);
  busy.store(false);
}

void CopyText(char* destination, std::size_t capacity, const QByteArray& text) {
  const std::size_t n = std::min(capacity - 1, static_cast<std::size_t>(text.size()));
  std::memcpy(destination, text.constData(), n);
  destination[n] = '\0';
}

[[noreturn]] void DieWith(int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// ---- The child: the full report, written from a frozen copy of the process. ----

// The child's end of the pipe through which it tells its steps.
int g_progressFd = -1;

void Step() {
  if (g_progressFd < 0) return;
  const char step = '.';
  while (::write(g_progressFd, &step, 1) < 0 && errno == EINTR) {
  }
}

bool WriteFullReport() {
  const Settings& s = Current();
  // Each step is told when it is done; the walker, the first to allocate, is the first step.
  TStackWalker walker;
  Step();
  const TFatalEvent& e = g.event;
  const auto walked = WalkThreads(g_snapshot, g.captured, e.tid, e.context, walker, Step);
  TReportContent c;
  c.programName = s.appName;
  c.programVersion = s.appVersion;
  c.pid = ::getppid();
  c.tid = e.tid;
  c.kind = "Sinal";
  c.className = std::string(SignalName(e.signal)) + " (" + SignalMeaning(e.signal) + ")";
  TFixedWriter message(g_description, sizeof g_description);
  DescribeFatalSignal(e, message);
  c.message = message.Data();
  c.place = walker.DescribeAddress(InstructionPointer(e.context), true);
  if (g.terminateInfo[0]) c.extra = g.terminateInfo;
  c.threads = DescribeThreads(walked, walker, Step);
  TFixedWriter state(g_text, sizeof g_text);
  FormatMachineState(e.signal, e.info, e.context, state);
  c.machineState = state.Data();
  const std::string report = BuildReport(c, Step);
  std::string error;
  return AppendReport(s.reportPath, report, &error);
}

void EndChild(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Writes the full report in a child; answers null when it did, else why it did not.
const char* RunReportChild() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "não foi possível criar o canal com o processo que o gravaria";
  const pid_t child = ::_Fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "não foi possível criar o processo que o gravaria";
  }
  if (child == 0) {
    // Nothing of the crashed program runs here: a second fault simply ends this copy.
    for (int sig : kFatalSignals) {
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = SIG_DFL;
      ::sigaction(sig, &action, nullptr);
    }
    ::close(fds[0]);
    g_progressFd = fds[1];
    ::_exit(WriteFullReport() ? 0 : 1);
  }
  ::close(fds[1]);
  const std::int64_t start = MonotonicMs();
  std::int64_t lastStep = start;
  const char* problem = nullptr;
  for (;;) {
    const std::int64_t now = MonotonicMs();
    if (now - lastStep >= kReportChildStallMs) {
      problem = "o processo que o gravava parou de avançar, preso num bloqueio deixado por outra thread, como o da "
                "alocação de memória, e foi encerrado";
      break;
    }
    if (now - start >= kReportChildMs) {
      problem = "o processo que o gravava não terminou a tempo e foi encerrado";
      break;
    }
    const std::int64_t wait = std::min(lastStep + kReportChildStallMs, start + kReportChildMs) - now;
    struct pollfd p = {fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      problem = "a espera pelo processo que o gravava falhou";
      break;
    }
    if (ready <= 0) continue;
    char steps[64];
    const ssize_t n = ::read(fds[0], steps, sizeof steps);
    if (n > 0) {
      lastStep = MonotonicMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The child has ended (its end of the pipe closed with it).
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return nullptr;
    return "o processo que o gravava falhou";
  }
  ::close(fds[0]);
  EndChild(child);
  return problem;
}

// ---- The box: this executable again, in a fresh process. ----

void RunBoxProcess() {
  const Settings& s = Current();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  TFixedWriter fdText(g_fdText, sizeof g_fdText);
  fdText.Dec(fds[1]);
  TFixedWriter description(g_description, sizeof g_description);
  DescribeFatalSignal(g.event, description);

  static char* argv[kMaxArguments + 16];
  int n = 0;
  argv[n++] = g.exePath;
  argv[n++] = const_cast<char*>(kFatalBoxArgument);
  argv[n++] = g_fdText;
  argv[n++] = const_cast<char*>(s.reportPath);
  argv[n++] = const_cast<char*>(s.inDataFolder);
  argv[n++] = const_cast<char*>(s.appName);
  argv[n++] = g_description;
  argv[n++] = const_cast<char*>(s.windowAreas);
  argv[n++] = const_cast<char*>("--");
  for (int i = 1; i < g.argc && i <= kMaxArguments; ++i) argv[n++] = g.argv[i];
  argv[n] = nullptr;

  const pid_t child = ::_Fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(g.exePath, argv, environ);
    ::_exit(127);
  }
  ::close(fds[1]);
  // The box closes its end when the user has chosen (or when it ends in any way).
  char byte;
  for (;;) {
    const ssize_t r = ::read(fds[0], &byte, 1);
    if (r == 0 || (r < 0 && errno != EINTR)) break;
  }
  ::close(fds[0]);
  int status;
  ::waitpid(child, &status, WNOHANG);
}

void FatalHandler(int sig, siginfo_t* info, void* context) {
  const pid_t self = CurrentThreadId();
  pid_t expected = 0;
  if (!g.owner.compare_exchange_strong(expected, self)) {
    // A fault inside the reporter itself: nothing more can be done.
    if (expected == self) DieWith(sig);
    // Another thread is reporting already; the process ends when it is done.
    for (;;) SleepMs(1000);
  }
  TFatalEvent& e = g.event;
  e.signal = sig;
  std::memcpy(&e.info, info, sizeof e.info);
  std::memcpy(&e.context, context, sizeof e.context);
  e.tid = self;
  g.captured = CaptureThreads(g_snapshot, 500, true, 0);
  if (const char* problem = RunReportChild()) {
    const Settings& s = Current();
    e.threads = &g_snapshot;
    e.appName = s.appName;
    e.appVersion = s.appVersion;
    e.exePath = g.exePath;
    e.terminateInfo = g.terminateInfo;
    e.fullReportProblem = problem;
    AppendShortReport(s.reportPath, e, g_text, sizeof g_text);
  }
  RunBoxProcess();
  DieWith(sig);
}

void InstallAlternateStack() {
  void* stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = stack;
  ss.ss_size = kAltStackSize;
  ::sigaltstack(&ss, nullptr);
}

}  // namespace

void InstallFatalSignalHandlers(int argc, char** argv) {
  if (g.installed.exchange(true)) return;
  g.argc = argc;
  g.argv = argv;
  CopyText(g.exePath, sizeof g.exePath, QByteArray::fromStdString(ExecutablePath()));
  InstallThreadCaptureHandler();
  RegisterEnvironmentSecrets();
  UpdateFatalReportSettings();
  InstallAlternateStack();
  for (int sig : kFatalSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = FatalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

bool FatalSignalHandlersInstalled() { return g.installed.load(); }

void UpdateFatalReportSettings() {
  const TReportLocation location = ChooseReportLocation();
  const QByteArray path = QFile::encodeName(location.path);
  const QByteArray name = QCoreApplication::applicationName().toUtf8();
  const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
  UpdateSettings([&](Settings& s) {
    CopyText(s.reportPath, sizeof s.reportPath, path);
    CopyText(s.inDataFolder, sizeof s.inDataFolder, location.inDataFolder ? "1" : "0");
    CopyText(s.appName, sizeof s.appName, name);
    CopyText(s.appVersion, sizeof s.appVersion, version);
  });
}

void UpdateWindowAreas(const QList<QRect>& areas) {
  QByteArray text;
  for (int i = 0; i < areas.size() && i < kMaxWindowAreas; ++i) {
    const QRect& r = areas[i];
    if (!text.isEmpty()) text += ';';
    text += QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) + ',' +
            QByteArray::number(r.height());
  }
  UpdateSettings([&](Settings& s) { CopyText(s.windowAreas, sizeof s.windowAreas, text); });
}

void NoteTerminatingException(const char* className, const char* message) {
  TFixedWriter w(g.terminateInfo, sizeof g.terminateInfo);
  w.Text("Exceção não tratada que encerrou o programa: ").Text(className).Text(": ").Text(message);
  // Scrubbed here: the short report writes this text as it stands.
  std::string text = w.Data();
  ScrubText(text);
  w.Clear();
  w.Text(text.c_str());
}

}  // namespace crash
