#include "support/RealProgram.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace testsupport {

RealProgram::RealProgram(const QString& executable, const QString& folder)
    : executable_(folder + QStringLiteral("/zorv-regras")),
      output_(folder + QStringLiteral("/saida-%1.txt").arg(reinterpret_cast<quintptr>(this))),
      env_(QProcessEnvironment::systemEnvironment()) {
  if (!QFile::exists(executable_)) {
    if (!QFile::copy(executable, executable_))
      throw std::runtime_error("cannot copy the program into " + folder.toStdString());
    QFile::setPermissions(executable_, QFile::permissions(executable_) | QFileDevice::ExeOwner);
  }
  env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  process_.setWorkingDirectory(QDir::tempPath());
}

RealProgram::~RealProgram() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(5000);
}

void RealProgram::SetDisplay(const QString& display) { env_.insert(QStringLiteral("DISPLAY"), display); }

void ResetSignalsForChild() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void RealProgram::Start() {
  // Into a file: nobody reads the program's pipes while the test waits for windows.
  QFile::remove(output_);
  process_.setStandardOutputFile(output_);
  process_.setStandardErrorFile(output_);
  process_.setChildProcessModifier(ResetSignalsForChild);
  process_.setProcessEnvironment(env_);
  process_.start(executable_, {});
  if (!process_.waitForStarted(10000)) throw std::runtime_error("the program did not start");
}

bool RealProgram::WaitEnd(int timeoutMs) {
  if (process_.state() == QProcess::NotRunning) return true;
  return process_.waitForFinished(timeoutMs);
}

QString RealProgram::Output() const {
  QFile f(output_);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QString RealProgram::Xdotool(const QStringList& args, bool* ok) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), env_.value(QStringLiteral("DISPLAY")));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"), args);
  const bool finished = p.waitForFinished(15000);
  if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString RealProgram::WaitWindow(const QString& title, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    const QString id = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^") + title + QStringLiteral("$")})
                           .section(QLatin1Char('\n'), 0, 0);
    if (!id.isEmpty()) return id;
    if (process_.state() == QProcess::NotRunning) break;
    QThread::msleep(100);
  }
  return QString();
}

QString RealProgram::Focus(const QString& title, int timeoutMs) {
  const QString id = WaitWindow(title, timeoutMs);
  if (id.isEmpty()) return id;
  // No window manager runs: the focus is given directly, and the keys wait until it is there.
  Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
  QElapsedTimer timer;
  timer.start();
  while (Xdotool({QStringLiteral("getwindowfocus")}) != id && timer.elapsed() < 5000) QThread::msleep(50);
  QThread::msleep(300);
  return id;
}

bool RealProgram::WindowVisible(const QString& title) {
  return !Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                   QStringLiteral("^") + title + QStringLiteral("$")})
              .isEmpty();
}

bool RealProgram::Keys(const QStringList& keys) {
  bool ok = false;
  Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys, &ok);
  QThread::msleep(150);
  return ok;
}

bool RealProgram::Type(const QString& text) {
  bool ok = false;
  Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}, &ok);
  QThread::msleep(150);
  return ok;
}


bool RealProgram::Click(const QString& windowId, int x, int y) {
  bool ok = false;
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windowId, QString::number(x), QString::number(y),
           QStringLiteral("click"), QStringLiteral("1")},
          &ok);
  QThread::msleep(150);
  return ok;
}

}  // namespace testsupport
