#pragma once
// The short report of a fatal signal, written with plain system calls when the full report could
// not be produced: the error, registers, memory around the failure, the threads' names and states
// and the raw module map. Async-signal-safe.
#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>

#include "platform/crash/ThreadCapture.h"

namespace crash {

struct TFatalEvent {
  int signal = 0;
  siginfo_t info;
  ucontext_t context;
  pid_t tid = 0;
  const TThreadSnapshot* threads = nullptr;
  const char* appName = "";
  const char* appVersion = "";
  const char* exePath = "";
  const char* terminateInfo = "";  // the exception that ended the program, when known
};

// "SIGSEGV: falha de segmentação ..., endereço 0x..." into `out`.
void DescribeFatalSignal(const TFatalEvent& event, class TFixedWriter& out);
// Appends the short report to the file at `path`, using `scratch` for the text.
bool AppendShortReport(const char* path, const TFatalEvent& event, char* scratch, std::size_t scratchSize);

}  // namespace crash
