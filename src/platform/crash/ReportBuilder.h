#pragma once
// The text of one crash report: header, the error, every thread with its stack, the processor
// state of a signal, the loaded modules, the running processes and the hardware. Registered
// secrets are scrubbed from the whole text.
#include <sys/types.h>

#include <string>
#include <vector>

namespace crash {

struct TThreadReport {
  pid_t tid = 0;
  std::string name;
  char state = '?';
  bool failing = false;
  std::string stack;  // one line per frame; empty when it could not be walked
  std::string note;   // why there is no stack
};

struct TReportContent {
  std::string programName;
  std::string programVersion;
  pid_t pid = 0;
  pid_t tid = 0;
  std::string kind;       // "Exceção" or "Sinal"
  std::string className;
  std::string message;
  std::string place;      // where the error arose, when known
  std::string context;    // where it was caught
  std::string extra;      // further lines about the error
  std::string throwStack; // stack of the throw, when recorded
  std::vector<TThreadReport> threads;
  std::string machineState;  // registers and memory of a signal
};

// `progress`, when given, is called between the sections that take a while to gather.
std::string BuildReport(const TReportContent& content, void (*progress)() = nullptr);

}  // namespace crash
