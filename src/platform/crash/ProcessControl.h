#pragma once
// Restarting and ending the program: from the crash box, and within a bound whatever the program
// is doing when it is asked to end.
#include <QString>
#include <QStringList>

namespace crash {

// Remembers the program's arguments as main received them (before Qt takes its own), for a
// restart.
void SetProgramArguments(int argc, char** argv);
// The arguments after the program name; QCoreApplication's when none were remembered.
QStringList ProgramArguments();
// The running executable (not a test's stand-in folder).
QString ProgramPath();

// Starts `program` with `arguments`, detached from this process. Answers false with the reason.
bool StartDetached(const QString& program, const QStringList& arguments, QString* error);
// Lets go of what the program holds (ReleaseBeforeEnding), then starts the program again with the
// same arguments, so that the new run finds its databases free.
bool StartProgramAgain(QString* error);
// Ends this process at once: after an unexpected error its state cannot be trusted to shut down
// in order. What the program holds is let go first, within kEndingBoundMs.
[[noreturn]] void EndProcess(int exitCode);

inline constexpr int kExitAfterError = 1;

// How long an ending may take, from the request to the end of the process.
inline constexpr int kEndingBoundMs = 1500;

// What lets go of the program's outside resources (rolls back and detaches open databases); run
// before the crash box ends or restarts the program. nullptr: nothing to release.
void SetReleaseBeforeEnding(void (*release)());
// Runs the release on a thread of its own and waits for it at most `boundMs`; answers whether it
// finished. The release runs once per process: later calls answer at once.
bool ReleaseBeforeEnding(int boundMs);

// The bound on the program's ending. StartEndingWatchdog starts, once, the thread that keeps it;
// once ArmEndingDeadline has been called, the process ends with its exit code (_exit) when the
// deadline passes, whatever it is doing then (a call blocked in a database client, a library's
// exit-time shutdown). ArmEndingDeadline is async-signal-safe; the earliest deadline and the
// first exit code win. Without the watchdog thread arming does nothing.
void StartEndingWatchdog();
void ArmEndingDeadline(int exitCode, int withinMs) noexcept;
bool EndingDeadlineArmed() noexcept;

}  // namespace crash
