#pragma once
// Fatal signals (segmentation fault, bus error, illegal instruction, floating-point error,
// abort). The handler runs on an alternate stack and does only async-signal-safe work itself:
//  1. it stops every other thread where it is and copies its registers;
//  2. it forks: the child, a frozen copy of the process, walks and symbolises every stack and
//     appends the full report (it may use anything, since nothing else runs in it), telling the
//     parent each step it finishes; a child that stops making steps for 2 s (a lock left held by a
//     stopped thread, the allocator's among them) or has not finished after 6 s is killed. When
//     the child fails, the parent appends a shorter report with the registers, memory and threads,
//     written with plain system calls; like every report it keeps bugreport.txt within its cap;
//  3. it starts this executable again in box mode (FatalBox) to show the crash box in a fresh
//     process, and waits until that box lets go of it (close, restart or its own end); meanwhile
//     its windows stay on screen for the screenshot, and it still holds its files, so a restart
//     waits for its end;
//  4. it ends the process with the same signal, so that the system sees the real cause.
// Continuing after a fatal signal is not possible, so that box offers only restart and close.
// The alternate stack belongs to the thread that installs the handlers (the main thread): a stack
// overflow in another thread ends the process without a report.
#include <QList>
#include <QRect>

namespace crash {

// The argument that starts this executable as the crash box of a fatal signal.
inline constexpr const char* kFatalBoxArgument = "--zorv-caixa-erro-fatal";

// Installs the handlers (once); the program's main must hand kFatalBoxArgument runs to
// RunFatalBox (GuardedMain does both).
void InstallFatalSignalHandlers(int argc, char** argv);
bool FatalSignalHandlersInstalled();
// Refreshes what the handler needs to know ahead of time: the application's name and where the
// report goes. Call whenever those change.
void UpdateFatalReportSettings();
// Records the screen areas of the program's windows, for the screenshot of a fatal error.
void UpdateWindowAreas(const QList<QRect>& areas);
// Records the exception that is ending the program (std::terminate), for the report of the abort
// that follows.
void NoteTerminatingException(const char* className, const char* message);

}  // namespace crash
