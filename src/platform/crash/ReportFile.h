#pragma once
// The report file bugreport.txt: reports are appended whole; when the file would pass its cap the
// oldest reports are dropped first. Plain C++ and POSIX so that it also works in the child process
// that writes the report of a fatal signal.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace crash {

inline constexpr std::size_t kMaxReportFileBytes = 100000;
inline constexpr const char* kReportFileName = "bugreport.txt";
// Lines that open and close every report.
inline constexpr const char* kReportBegin = "==================== RELATÓRIO DE ERRO ====================";
inline constexpr const char* kReportEnd = "==================== FIM DO RELATÓRIO ====================";

// The reports of a file's content, oldest first. Text before the first report (a damaged start) is
// kept as one more entry so that it is the first thing dropped.
std::vector<std::string> SplitReports(const std::string& content);
// Whether a piece of text is one whole report (opening and closing lines present).
bool IsWholeReport(const std::string& report);
// The report cut at a line boundary, with a note and the closing line, so that it fits in `cap`.
std::string FitReport(const std::string& report, std::size_t cap);

// Appends a report to the file at `path`, dropping the oldest reports when the file would pass
// `cap` bytes. Other processes appending at the same time wait for each other. Answers false with
// the reason in `error`.
bool AppendReport(const std::string& path, const std::string& report, std::string* error,
                  std::size_t cap = kMaxReportFileBytes);
// Drops the oldest reports of the file until it fits in `cap` (used after a report was appended
// without that care).
bool EnforceReportCap(const std::string& path, std::string* error, std::size_t cap = kMaxReportFileBytes);
// The newest whole report of the file that names process `pid` in its header, or empty.
std::string FindReportOfProcess(const std::string& path, pid_t pid);

// Header line that names the process in every report.
std::string ProcessLine(pid_t pid, pid_t tid);

}  // namespace crash
