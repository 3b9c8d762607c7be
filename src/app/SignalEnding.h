#pragma once
// The ways a desktop program is ended besides its own close button: SIGTERM (kill, a session
// logout, a service manager), SIGINT (Ctrl+C) and SIGHUP (the terminal or session goes away)
// end the program as closing the rule editor does (SIGINT and SIGHUP only when they were not
// ignored at start, as under nohup): every modal dialog is closed, the event loops
// end, the windows and the data module are destroyed, an open transaction is rolled back and the
// connection is closed. The handlers only write to a pipe; a socket notifier turns that into work
// on the user-interface thread.
//
// Every ending is bounded: from the request (a signal, the main loop's end, an exit a library
// asked for) the process is gone within crash::kEndingBoundMs, even when a database call blocks
// or a client library's exit-time shutdown does not finish.

namespace app {

// First thing in main: the signal handlers, the pipe and the ending watchdog; the release of open
// databases for the crash box's close and restart.
void InstallSignalEnding();
// Once the application object exists: the notifier that starts the ending on its thread.
void ConnectSignalEnding();
// Once the database connection is open. The database client installs SIGTERM and SIGINT
// handlers of its own when it first attaches; ours are installed again so that they win. Also
// registers, after the client's own, the exit hook that detaches every open database before the
// client's exit-time shutdown runs (an exit asked for by a library, such as the window system's
// plugin when the display goes away).
void AfterDatabaseOpen();
// The main loop is over, or never ran: from here the ending is bounded.
void ProgramEnding(int loopResult);
// The program's exit status: 0 after SIGTERM or SIGHUP, 130 after SIGINT, otherwise the loop's.
int ExitStatus(int loopResult);
// The signal that asked the program to end, or 0.
int EndingSignal();

// The exit status of an exit nobody in the program asked for, should the bound strike first.
inline constexpr int kUnexpectedExitStatus = 1;

}  // namespace app
