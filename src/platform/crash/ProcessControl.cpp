#include "platform/crash/ProcessControl.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/crash/SystemInfo.h"

namespace crash {

namespace {
std::mutex g_mutex;
QStringList g_arguments;
bool g_argumentsSet = false;

std::atomic<void (*)()> g_release{nullptr};
std::atomic<bool> g_released{false};

// The ending watchdog. Everything a signal handler touches is a lock-free atomic or the semaphore.
sem_t g_wake;
std::atomic<bool> g_watchdogRunning{false};
std::atomic<long long> g_deadlineNs{0};  // CLOCK_MONOTONIC; 0: not armed
std::atomic<int> g_exitCode{INT_MIN};    // INT_MIN: not set

long long NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SayOverdue() {
  static const char text[] = "zorv-regras: o encerramento passou do prazo; o processo termina agora.\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
}

void* Watch(void*) {
  for (;;) {
    const long long deadline = g_deadlineNs.load();
    if (deadline == 0) {
      while (::sem_wait(&g_wake) != 0 && errno == EINTR) {
      }
      continue;
    }
    if (NowNs() >= deadline) {
      SayOverdue();
      // Nothing else runs here: not the exit handlers (a library's shutdown may be what is
      // stuck), not stdio (its lock may be held by the thread that is stuck).
      ::_exit(g_exitCode.load());
    }
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
    until.tv_nsec = static_cast<long>(deadline % 1000000000LL);
    // Woken early when an earlier deadline is set.
    ::sem_clockwait(&g_wake, CLOCK_MONOTONIC, &until);
  }
  return nullptr;
}

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) g_arguments << QString::fromLocal8Bit(argv[i]);
  g_argumentsSet = true;
}

QStringList ProgramArguments() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_argumentsSet) return g_arguments;
  }
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  return args;
}

QString ProgramPath() { return QString::fromStdString(ExecutablePath()); }

bool StartDetached(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (process.startDetached()) return true;
  if (error) *error = process.errorString();
  return false;
}

bool StartProgramAgain(QString* error) {
  // An embedded database refuses a second process: the new run must find it free.
  ReleaseBeforeEnding(kEndingBoundMs);
  return StartDetached(ProgramPath(), ProgramArguments(), error);
}

void EndProcess(int exitCode) {
  ArmEndingDeadline(exitCode, kEndingBoundMs);
  ReleaseBeforeEnding(kEndingBoundMs);
  std::fflush(nullptr);
  ::_exit(exitCode);
}

void SetReleaseBeforeEnding(void (*release)()) { g_release.store(release); }

bool ReleaseBeforeEnding(int boundMs) {
  void (*release)() = g_release.load();
  if (release == nullptr || g_released.exchange(true)) return true;
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  // On a thread of its own: a release stuck in a client library must not hold up the end. Past
  // the bound the thread is left behind; the process ends under it.
  std::thread([state, release] {
    try {
      release();
    } catch (...) {
      // Nothing can be reported any more: the process is ending.
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->signal.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mutex);
  return state->signal.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state->done; });
}

void StartEndingWatchdog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::sem_init(&g_wake, 0, 0) != 0) return;
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    if (::pthread_create(&thread, &attr, Watch, nullptr) == 0) {
      ::pthread_setname_np(thread, "FimDoPrograma");
      g_watchdogRunning.store(true);
    }
    ::pthread_attr_destroy(&attr);
  });
}

void ArmEndingDeadline(int exitCode, int withinMs) noexcept {
  int unset = INT_MIN;
  g_exitCode.compare_exchange_strong(unset, exitCode);
  const long long deadline = NowNs() + static_cast<long long>(withinMs) * 1000000LL;
  long long current = g_deadlineNs.load();
  while ((current == 0 || deadline < current) && !g_deadlineNs.compare_exchange_weak(current, deadline)) {
  }
  if (g_watchdogRunning.load()) ::sem_post(&g_wake);
}

bool EndingDeadlineArmed() noexcept { return g_deadlineNs.load() != 0; }

}  // namespace crash
