#include "platform/crash/ErrorDisplay.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <cstdio>

#include "platform/crash/CrashDialog.h"
#include "platform/crash/ExceptionInfo.h"
#include "platform/crash/ExceptionReport.h"
#include "platform/crash/ProcessControl.h"
#include "platform/crash/Screenshot.h"
#include "platform/crash/Secrets.h"
#include "platform/ui/Ui.h"

namespace crash {

namespace {

// The box on screen now: errors that happen while it is open are listed in it instead of opening
// a box over a box (a failing timer would otherwise stack boxes without end).
QPointer<TCrashDialog> g_openBox;

QString ErrorLine(const TExceptionInfo& info) { return ScrubText(info.className + QStringLiteral(": ") + info.message); }

void ShowBox(const TExceptionInfo& info, const TReportOutcome& outcome, bool canContinue) {
  if (g_openBox) {
    g_openBox->AddLaterError(ErrorLine(info));
    return;
  }
  TCrashBoxContent content;
  content.title = QCoreApplication::applicationName();
  content.errorText = ErrorLine(info);
  content.reportPath = outcome.path;
  content.reportWritten = outcome.written;
  content.repeated = outcome.repeated;
  content.inDataFolder = outcome.inDataFolder;
  content.writeError = outcome.error;
  content.reportText = outcome.reportText;
  content.canContinue = canContinue;
  content.programName = QCoreApplication::applicationName();
  // The windows as they were when the error happened, before the box covers them.
  const QByteArray screenshot = CaptureProgramWindows();
  content.screenshot = [screenshot] { return screenshot; };
  content.restart = [](QString* error) { return StartProgramAgain(error); };

  TCrashDialog box(content);
  g_openBox = &box;
  const int choice = ui::Ui().ExecModal(&box);
  g_openBox = nullptr;
  if (choice == crRestart || choice == crClose || !canContinue) EndProcess(kExitAfterError);
  // crContinue, or the box could not be shown because the application is ending: back to the
  // event loop.
}

}  // namespace

void ShowException(const std::exception_ptr& error, const QString& context, bool canContinue) {
  const TExceptionInfo info = DescribeException(error);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    // No window system: the error can only go to the standard error output.
    const TReportOutcome outcome = info.isEditError ? TReportOutcome() : ReportException(info, context);
    std::fprintf(stderr, "%s\n%s\n", ErrorLine(info).toLocal8Bit().constData(),
                 outcome.path.toLocal8Bit().constData());
    if (!canContinue) EndProcess(kExitAfterError);
    return;
  }
  const bool guiThread = QThread::currentThread() == app->thread();
  if (info.isEditError) {
    const QString text = ScrubText(info.message);
    if (guiThread) ui::ShowMessage(text);
    else QMetaObject::invokeMethod(app, [text] { ui::ShowMessage(text); }, Qt::QueuedConnection);
    return;
  }
  const TReportOutcome outcome = ReportException(info, context);
  if (guiThread) {
    ShowBox(info, outcome, canContinue);
  } else {
    QMetaObject::invokeMethod(app, [info, outcome] { ShowBox(info, outcome, true); }, Qt::QueuedConnection);
  }
}

}  // namespace crash
