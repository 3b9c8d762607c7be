#pragma once
// The program entry under the crash reporter's care.
#include <functional>

namespace crash {

// Runs the program's main body: installs the crash reporter (fatal signals, the end by
// std::terminate), shows the crash box for an exception that escapes the body (offering restart
// and close only: main has ended), and runs the crash box of a fatal signal when this executable
// was started for that. The body creates a TApplicationComCrash and runs its event loop.
int GuardedMain(int argc, char** argv, const std::function<int()>& body);

// The pieces GuardedMain puts together, for a main of its own.
void InstallCrashReporter(int argc, char** argv);
bool IsFatalBoxRun(int argc, char** argv);
int RunFatalBox(int argc, char** argv);

}  // namespace crash
