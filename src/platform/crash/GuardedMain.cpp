#include "platform/crash/GuardedMain.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/crash/ApplicationComCrash.h"
#include "platform/crash/ErrorDisplay.h"
#include "platform/crash/ExceptionInfo.h"
#include "platform/crash/FatalSignal.h"
#include "platform/crash/ProcessControl.h"

namespace crash {

namespace {

[[noreturn]] void OnTerminate() {
  // An exception nobody caught (another thread, a noexcept function): it is named in the report of
  // the abort that follows.
  if (const std::exception_ptr error = std::current_exception()) {
    const TExceptionInfo info = DescribeException(error);
    NoteTerminatingException(info.className.toUtf8().constData(), info.message.toUtf8().constData());
  } else {
    NoteTerminatingException("std::terminate", "chamado sem exceção ativa");
  }
  std::abort();
}

// The box needs an application object; the body's own is gone once the exception left it.
void EnsureApplication(int argc, char** argv) {
  if (QCoreApplication::instance()) return;
  static int appArgc = argc > 0 ? 1 : 0;
  new TApplicationComCrash(appArgc, argv);
}

}  // namespace

void InstallCrashReporter(int argc, char** argv) {
  // Symbols are looked up in the files on this machine only: a report must never wait for a
  // download of debug files.
  ::unsetenv("DEBUGINFOD_URLS");
  SetProgramArguments(argc, argv);
  std::set_terminate(OnTerminate);
  InstallFatalSignalHandlers(argc, argv);
}

bool IsFatalBoxRun(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], kFatalBoxArgument) == 0; }

int GuardedMain(int argc, char** argv, const std::function<int()>& body) {
  if (IsFatalBoxRun(argc, argv)) return RunFatalBox(argc, argv);
  InstallCrashReporter(argc, argv);
  try {
    return body();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    EnsureApplication(argc, argv);
    ShowException(error, QStringLiteral("main (a exceção saiu do programa principal)"), false);
    return kExitAfterError;
  }
}

}  // namespace crash
