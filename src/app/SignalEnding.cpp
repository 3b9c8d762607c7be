#include "app/SignalEnding.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/crash/ProcessControl.h"
#include "platform/driver/firebird/FirebirdShutdown.h"
#include "platform/ui/Application.h"

namespace app {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
bool g_mainEnding = false;
// SIGINT and SIGHUP that were ignored when the program started (a background job of a script,
// nohup) stay ignored: whoever started it asked for that.
bool g_keepIgnored[NSIG] = {};

int StatusAfter(int sig) { return sig == SIGINT ? 128 + SIGINT : 0; }

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  int none = 0;
  // The first request counts; later ones change nothing (the ending is under way and bounded).
  if (g_signal.compare_exchange_strong(none, sig)) {
    crash::ArmEndingDeadline(StatusAfter(sig), crash::kEndingBoundMs);
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  }
  errno = savedErrno;
}

void NoteIgnoredSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction current;
    if (sig != SIGTERM && ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      g_keepIgnored[sig] = true;
  }
}

void InstallHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kEndingSignals) ::sigaction(sig, g_keepIgnored[sig] ? &ignore : &action, nullptr);
}

// A dialog that offers to close the system (the database-error dialog's "&Fechar o Sistema") is
// answered with that, so that the failed operation returns without being carried out; any other
// modal dialog is cancelled.
void CloseModalDialogs() {
  QList<QPointer<QDialog>> open;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->isModal())
      open << dialog;
  // Closing one may destroy another: each is looked at again before it is closed.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    QDialog* dialog = *it;
    if (!dialog || !dialog->isVisible()) continue;
    if (auto* close = dialog->findChild<QAbstractButton*>(QStringLiteral("BitBtnFecharSistema"))) {
      close->click();
    } else {
      dialog->reject();
    }
  }
}

// On the user-interface thread, inside whichever event loop runs now (the main one or a modal
// dialog's).
void BeginEnding() {
  ui::Application().Terminate();
  CloseModalDialogs();
  // Ends every running event loop; a modal dialog opened while the program unwinds returns at once.
  QCoreApplication::exit(0);
}

void BeforeLibraryShutdown() {
  // Runs before the database client's exit-time shutdown (registered after it). An exit main did
  // not ask for is bounded here too.
  if (!g_mainEnding) crash::ArmEndingDeadline(kUnexpectedExitStatus, crash::kEndingBoundMs);
  driver::DetachAllDatabases();
}

}  // namespace

void InstallSignalEnding() {
  static std::once_flag once;
  std::call_once(once, [] {
    crash::StartEndingWatchdog();
    crash::SetReleaseBeforeEnding(&driver::DetachAllDatabases);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    NoteIgnoredSignals();
    InstallHandlers();
  });
}

void ConnectSignalEnding() {
  if (g_pipe[0] < 0 || !QCoreApplication::instance()) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
    char drain[16];
    while (::read(g_pipe[0], drain, sizeof drain) > 0) {
    }
    notifier->setEnabled(false);
    BeginEnding();
  });
}

void AfterDatabaseOpen() {
  if (g_pipe[0] < 0) return;
  InstallHandlers();
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(BeforeLibraryShutdown); });
}

void ProgramEnding(int loopResult) {
  g_mainEnding = true;
  crash::ArmEndingDeadline(ExitStatus(loopResult), crash::kEndingBoundMs);
}

int ExitStatus(int loopResult) {
  const int sig = g_signal.load();
  return sig != 0 ? StatusAfter(sig) : loopResult;
}

int EndingSignal() { return g_signal.load(); }

}  // namespace app
