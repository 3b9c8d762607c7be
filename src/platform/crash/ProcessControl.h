#pragma once
// Restarting and ending the program from the crash box.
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
// Starts the program again with the same arguments.
bool StartProgramAgain(QString* error);
// Ends this process at once: after an unexpected error its state cannot be trusted to shut down
// in order.
[[noreturn]] void EndProcess(int exitCode);

inline constexpr int kExitAfterError = 1;

}  // namespace crash
