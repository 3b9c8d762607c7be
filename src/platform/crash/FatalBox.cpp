// The crash box of a fatal signal, in a process of its own: the crashed process started this
// executable again with kFatalBoxArgument and waits, frozen, until the box closes the pipe it
// inherited.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QList>
#include <QRect>
#include <QStringList>
#include <cstdlib>

#include "platform/crash/CrashDialog.h"
#include "platform/crash/FatalSignal.h"
#include "platform/crash/GuardedMain.h"
#include "platform/crash/ProcessControl.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/Screenshot.h"
#include "platform/crash/Secrets.h"
#include "platform/crash/AsyncSafe.h"
#include "platform/ui/Ui.h"

namespace crash {

namespace {

// Arguments after kFatalBoxArgument.
enum : int { kArgFd = 2, kArgReport, kArgInDataFolder, kArgAppName, kArgDescription, kArgWindows, kArgSeparator };

QList<QRect> ParseAreas(const QString& text) {
  QList<QRect> areas;
  for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList v = item.split(QLatin1Char(','));
    if (v.size() == 4) areas << QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
  }
  return areas;
}

// Lets the crashed process end; it holds files (databases) the restarted program may need.
void ReleaseCrashedProcess(int& fd, pid_t crashed) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
  const long long deadline = MonotonicMs() + 10000;
  while (::getppid() == crashed && ::kill(crashed, 0) == 0 && MonotonicMs() < deadline) SleepMs(20);
}

}  // namespace

int RunFatalBox(int argc, char** argv) {
  if (argc <= kArgSeparator) return 2;
  int fd = std::atoi(argv[kArgFd]);
  const pid_t crashed = ::getppid();
  const QString reportPath = QFile::decodeName(argv[kArgReport]);
  QStringList original;
  for (int i = kArgSeparator + 1; i < argc; ++i) original << QString::fromLocal8Bit(argv[i]);

  // Qt must not read the crashed program's own arguments.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QCoreApplication::setApplicationName(QString::fromUtf8(argv[kArgAppName]));
  RegisterEnvironmentSecrets();

  const std::string path = QFile::encodeName(reportPath).toStdString();
  std::string error;
  // Every writer keeps the cap; a file past it (left by an older version) is brought back under it.
  EnforceReportCap(path, &error);
  const std::string report = FindReportOfProcess(path, crashed);

  TCrashBoxContent content;
  content.title = QCoreApplication::applicationName();
  content.programName = content.title;
  content.errorText = ScrubText(QString::fromUtf8(argv[kArgDescription]));
  content.reportPath = reportPath;
  content.inDataFolder = std::strcmp(argv[kArgInDataFolder], "1") == 0;
  content.reportWritten = !report.empty();
  content.reportText = QString::fromUtf8(report.data(), static_cast<qsizetype>(report.size()));
  if (report.empty())
    content.writeError = reportPath.isEmpty() ? QStringLiteral("nenhuma pasta permite gravação")
                                              : QStringLiteral("ele não foi encontrado em %1").arg(reportPath);
  content.canContinue = false;
  const QList<QRect> areas = ParseAreas(QString::fromLatin1(argv[kArgWindows]));
  // Taken when first needed: the crashed program's windows are still on screen until then.
  content.screenshot = [areas] { return CaptureScreenAreas(areas); };
  content.restart = [&fd, crashed, original](QString* why) {
    ReleaseCrashedProcess(fd, crashed);
    return StartDetached(ProgramPath(), original, why);
  };
  TCrashDialog box(content);
  ui::Ui().ExecModal(&box);
  ReleaseCrashedProcess(fd, crashed);
  return 0;
}

}  // namespace crash
