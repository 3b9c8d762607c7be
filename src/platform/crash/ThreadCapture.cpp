#include "platform/crash/ThreadCapture.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/crash/AsyncSafe.h"

namespace crash {

namespace {

enum SlotState : int { kFree = 0, kRequested, kCopying, kHeld, kLeft, kAbandoned };

struct Slot {
  std::atomic<pid_t> tid{0};
  std::atomic<int> state{kFree};
  TCapturedThread* target = nullptr;
};

Slot g_slots[kMaxCapturedThreads];
std::atomic<int> g_slotCount{0};
std::atomic<bool> g_busy{false};
std::atomic<bool> g_holdForever{false};
std::atomic<long long> g_holdUntilMs{0};
std::atomic<int> g_signal{0};

void CaptureHandler(int, siginfo_t*, void* context) {
  const int savedErrno = errno;
  const pid_t self = CurrentThreadId();
  const int count = g_slotCount.load();
  for (int i = 0; i < count; ++i) {
    Slot& slot = g_slots[i];
    if (slot.tid.load() != self) continue;
    int expected = kRequested;
    // A request that was given up (the thread answered too late) is left alone.
    if (!slot.state.compare_exchange_strong(expected, kCopying)) break;
    std::memcpy(&slot.target->context, context, sizeof(ucontext_t));
    slot.target->hasContext = true;
    slot.state.store(kHeld);
    while (g_holdForever.load() || MonotonicMs() < g_holdUntilMs.load()) SleepMs(1);
    slot.state.store(kLeft);
    break;
  }
  errno = savedErrno;
}

}  // namespace

void InstallThreadCaptureHandler() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  // Glibc keeps the first real-time signals for itself; SIGRTMIN is the first one left to us.
  const int sig = SIGRTMIN + 3;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = CaptureHandler;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  g_signal.store(sig);
}

bool CaptureThreads(TThreadSnapshot& snapshot, int waitMs, bool holdForever, int holdLimitMs) {
  pid_t ids[kMaxCapturedThreads];
  const int n = ListThreadIds(ids, kMaxCapturedThreads);
  const pid_t self = CurrentThreadId();
  snapshot.count = 0;
  for (int i = 0; i < n; ++i) {
    TCapturedThread& t = snapshot.threads[snapshot.count++];
    t.tid = ids[i];
    t.hasContext = false;
    ReadThreadNameAndState(ids[i], t.name, sizeof t.name, &t.state);
  }
  const int sig = g_signal.load();
  bool expected = false;
  if (sig == 0 || !g_busy.compare_exchange_strong(expected, true)) {
    // A fatal error during another capture: the threads that capture holds stay where they are.
    if (holdForever) g_holdForever.store(true);
    return false;
  }

  g_holdForever.store(holdForever);
  g_holdUntilMs.store(MonotonicMs() + waitMs + holdLimitMs);
  int used = 0;
  for (int i = 0; i < snapshot.count; ++i) {
    if (snapshot.threads[i].tid == self) continue;
    Slot& slot = g_slots[used++];
    slot.target = &snapshot.threads[i];
    slot.tid.store(snapshot.threads[i].tid);
    slot.state.store(kRequested);
  }
  g_slotCount.store(used);
  const pid_t pid = ::getpid();
  for (int i = 0; i < used; ++i)
    if (::syscall(SYS_tgkill, pid, g_slots[i].tid.load(), sig) != 0) g_slots[i].state.store(kAbandoned);

  const long long deadline = MonotonicMs() + waitMs;
  for (;;) {
    bool pending = false;
    for (int i = 0; i < used; ++i) {
      const int s = g_slots[i].state.load();
      pending |= s == kRequested || s == kCopying;
    }
    if (!pending || MonotonicMs() >= deadline) break;
    SleepMs(1);
  }
  for (int i = 0; i < used; ++i) {
    int requested = kRequested;
    g_slots[i].state.compare_exchange_strong(requested, kAbandoned);
  }
  // A thread caught in the middle of its copy finishes it within microseconds.
  for (int spin = 0; spin < 1000; ++spin) {
    bool copying = false;
    for (int i = 0; i < used; ++i) copying |= g_slots[i].state.load() == kCopying;
    if (!copying) break;
    SleepMs(1);
  }
  return true;
}

void ReleaseCapturedThreads() {
  g_holdForever.store(false);
  g_holdUntilMs.store(0);
  const int used = g_slotCount.load();
  const long long deadline = MonotonicMs() + 500;
  for (;;) {
    bool held = false;
    for (int i = 0; i < used; ++i) {
      const int s = g_slots[i].state.load();
      held |= s == kHeld || s == kCopying;
    }
    if (!held || MonotonicMs() >= deadline) break;
    SleepMs(1);
  }
  // Slots still held past the deadline are abandoned for good: their threads only read the slot's
  // tid and state, which stay valid.
  g_slotCount.store(0);
  g_busy.store(false);
}

}  // namespace crash
