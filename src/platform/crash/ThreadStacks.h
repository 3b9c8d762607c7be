#pragma once
// Stacks of all threads for a report: each captured thread is walked while it waits, and the
// addresses are turned into text afterwards (that part may take a while and needs no thread to
// wait).
#include <sys/types.h>
#include <ucontext.h>

#include <vector>

#include "platform/crash/ReportBuilder.h"
#include "platform/crash/StackWalker.h"
#include "platform/crash/ThreadCapture.h"

namespace crash {

struct TWalkedThread {
  pid_t tid = 0;
  std::string name;
  char state = '?';
  bool failing = false;
  std::vector<TStackFrame> frames;
  std::string note;
};

// Walks every thread of the snapshot; the failing thread's stack comes from `failingContext`
// (its own registers), and it is listed first. `progress`, when given, is called after each thread.
std::vector<TWalkedThread> WalkThreads(const TThreadSnapshot& snapshot, bool captured, pid_t failingTid,
                                       const ucontext_t& failingContext, TStackWalker& walker,
                                       void (*progress)() = nullptr);
std::vector<TThreadReport> DescribeThreads(const std::vector<TWalkedThread>& threads, TStackWalker& walker,
                                           void (*progress)() = nullptr);

}  // namespace crash
