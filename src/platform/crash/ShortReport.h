#pragma once
// The short report of a fatal signal, written with plain system calls when the full report could
// not be produced: the error, registers, memory around the failure, the threads' names and states
// and the raw module map. Async-signal-safe.
#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>

#include "platform/crash/ReportFile.h"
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
  const char* fullReportProblem = "";  // why the full report is missing, when known
};

// How much scratch AppendShortReport needs: room for the report and for what is kept of the file.
inline constexpr std::size_t kShortReportScratchBytes = 2 * kMaxReportFileBytes;

// "SIGSEGV: falha de segmentação ..., endereço 0x..." into `out`.
void DescribeFatalSignal(const TFatalEvent& event, class TFixedWriter& out);
// Appends the short report to the file at `path`, which stays within `cap` bytes as with every
// report: the oldest reports are dropped first, and a report too long for the cap is cut. Uses
// `scratch` (kShortReportScratchBytes for the default cap) for the text.
bool AppendShortReport(const char* path, const TFatalEvent& event, char* scratch, std::size_t scratchSize,
                       std::size_t cap = kMaxReportFileBytes);

}  // namespace crash
