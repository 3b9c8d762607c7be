#pragma once
// Registers of every thread of the process at one moment. Each other thread is asked, by a signal
// of its own, to copy the context it was interrupted in and then to wait, so that its stack stays
// as it was while we walk it. Threads that block the signal or do not answer in time are listed
// with their name and state only.
#include <sys/types.h>
#include <ucontext.h>

namespace crash {

inline constexpr int kMaxCapturedThreads = 256;

struct TCapturedThread {
  pid_t tid = 0;
  char name[64] = {};
  char state = '?';
  bool hasContext = false;
  ucontext_t context;
};

struct TThreadSnapshot {
  int count = 0;
  TCapturedThread threads[kMaxCapturedThreads];
};

// Installs the capture signal's handler (idempotent). Call from normal code before any capture.
void InstallThreadCaptureHandler();

// Lists every thread of the process with its name and state, and fills in the context of every
// other thread that answers within `waitMs`. Those threads then wait: until
// ReleaseCapturedThreads, or `holdLimitMs` at most; with `holdForever` they never resume (the
// process is about to end). Only one capture runs at a time: answers false (and lists the
// threads without contexts) when another is under way. Async-signal-safe.
bool CaptureThreads(TThreadSnapshot& snapshot, int waitMs, bool holdForever, int holdLimitMs);
// Lets the threads of the last capture run again and waits briefly until they have left the
// handler.
void ReleaseCapturedThreads();

}  // namespace crash
