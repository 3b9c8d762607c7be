#include "platform/crash/ThreadStacks.h"

#include <algorithm>

namespace crash {

std::vector<TWalkedThread> WalkThreads(const TThreadSnapshot& snapshot, bool captured, pid_t failingTid,
                                       const ucontext_t& failingContext, TStackWalker& walker,
                                       void (*progress)()) {
  std::vector<TWalkedThread> out;
  bool failingListed = false;
  for (int i = 0; i < snapshot.count; ++i) {
    const TCapturedThread& t = snapshot.threads[i];
    TWalkedThread w;
    w.tid = t.tid;
    w.name = t.name;
    w.state = t.state;
    w.failing = t.tid == failingTid;
    if (w.failing) {
      w.frames = walker.Walk(failingContext);
      failingListed = true;
    } else if (t.hasContext) {
      w.frames = walker.Walk(t.context);
    } else {
      w.note = captured ? "a thread não respondeu ao pedido de registradores"
                        : "outra captura de threads estava em andamento";
    }
    if (w.frames.empty() && w.note.empty()) w.note = walker.Error();
    out.push_back(std::move(w));
    if (progress) progress();
  }
  if (!failingListed) {
    TWalkedThread w;
    w.tid = failingTid;
    w.name = "?";
    w.failing = true;
    w.frames = walker.Walk(failingContext);
    out.push_back(std::move(w));
  }
  // The failing thread first.
  std::stable_partition(out.begin(), out.end(), [](const TWalkedThread& w) { return w.failing; });
  return out;
}

std::vector<TThreadReport> DescribeThreads(const std::vector<TWalkedThread>& threads, TStackWalker& walker,
                                           void (*progress)()) {
  std::vector<TThreadReport> out;
  for (const auto& w : threads) {
    TThreadReport r;
    r.tid = w.tid;
    r.name = w.name;
    r.state = w.state;
    r.failing = w.failing;
    r.stack = walker.Describe(w.frames, progress);
    r.note = w.note;
    out.push_back(std::move(r));
    if (progress) progress();
  }
  return out;
}

}  // namespace crash
