#include "support/RealProgram.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace testsupport {

namespace {

// Between two looks at the screen in a wait; each look is an xdotool process of a few ms.
constexpr int kPollMs = 20;
// How long a window that is on screen may take to get the focus it was given.
constexpr int kFocusMs = 10000;

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

std::vector<ProgramStep> NewRuleInEditor() {
  const QString editor = QStringLiteral("Cadastro Regras de Formulários");
  const QString validation = QStringLiteral("Validação");
  return {Press({QStringLiteral("alt+n"), QStringLiteral("alt+g")}), FocusOn(validation),
          Press({QStringLiteral("Return")}), Closed(validation), FocusOn(editor)};
}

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
  if (!finished) {
    p.kill();
    p.waitForFinished(1000);
  }
  const bool succeeded = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (ok) *ok = succeeded;
  if (!succeeded)
    lastXdotoolError_ =
        QStringLiteral("xdotool %1: %2")
            .arg(args.join(QLatin1Char(' ')), finished ? QString::fromLocal8Bit(p.readAllStandardError()).trimmed()
                                                       : QStringLiteral("no answer in 15 s"));
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool RealProgram::Fail(const QString& what) {
  problem_ = (what + QStringLiteral("; ") + Scene()).toStdString();
  return false;
}

QString RealProgram::Scene() {
  QStringList titles;
  const QStringList ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral(".")})
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& id : ids) titles << Quoted(Xdotool({QStringLiteral("getwindowname"), id}));
  const QString focused = Xdotool({QStringLiteral("getwindowfocus")});
  QString scene = QStringLiteral("windows on screen: %1; the focus is on %2")
                      .arg(titles.isEmpty() ? QStringLiteral("none") : titles.join(QStringLiteral(", ")),
                           focused.isEmpty() ? QStringLiteral("nothing")
                                             : Quoted(Xdotool({QStringLiteral("getwindowname"), focused})));
  if (process_.state() != QProcess::NotRunning) return scene + QStringLiteral("; the program runs");
  return scene + QStringLiteral("; the program ended (%1, code %2)")
                     .arg(process_.exitStatus() == QProcess::NormalExit ? QStringLiteral("normally")
                                                                        : QStringLiteral("by a signal"))
                     .arg(process_.exitCode());
}

QString RealProgram::FindWindow(const QString& title) {
  return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QStringLiteral("^") + title + QStringLiteral("$")})
      .section(QLatin1Char('\n'), 0, 0);
}

QString RealProgram::WaitWindow(const QString& title, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    const QString id = FindWindow(title);
    if (!id.isEmpty()) return id;
    if (process_.state() == QProcess::NotRunning) {
      Fail(QStringLiteral("no window %1: the program ended first").arg(Quoted(title)));
      return QString();
    }
    if (timer.elapsed() >= timeoutMs) {
      Fail(QStringLiteral("no window %1 within %2 ms").arg(Quoted(title)).arg(timeoutMs));
      return QString();
    }
    QThread::msleep(kPollMs);
  }
}

QString RealProgram::Focus(const QString& title, int timeoutMs) {
  const QString id = WaitWindow(title, timeoutMs);
  if (id.isEmpty()) return id;
  // No window manager runs: the focus is given directly. Keys sent once the X server has moved it
  // reach the program after its focus change, in order.
  bool ok = false;
  Xdotool({QStringLiteral("windowfocus"), id}, &ok);
  QElapsedTimer timer;
  timer.start();
  while (Xdotool({QStringLiteral("getwindowfocus")}) != id) {
    if (timer.elapsed() >= kFocusMs) {
      Fail(QStringLiteral("the window %1 did not take the keyboard focus within %2 ms%3")
               .arg(Quoted(title))
               .arg(kFocusMs)
               .arg(ok ? QString() : QStringLiteral(" (") + lastXdotoolError_ + QLatin1Char(')')));
      return QString();
    }
    QThread::msleep(kPollMs);
    // The window may have been mapped and unmapped meanwhile; give the focus again.
    Xdotool({QStringLiteral("windowfocus"), id}, &ok);
  }
  return id;
}

bool RealProgram::WaitGone(const QString& title, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!FindWindow(title).isEmpty()) {
    if (timer.elapsed() >= timeoutMs)
      return Fail(QStringLiteral("the window %1 is still on screen after %2 ms").arg(Quoted(title)).arg(timeoutMs));
    QThread::msleep(kPollMs);
  }
  return true;
}

bool RealProgram::WindowVisible(const QString& title) { return !FindWindow(title).isEmpty(); }

bool RealProgram::Keys(const QStringList& keys) {
  bool ok = false;
  Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys, &ok);
  return ok || Fail(lastXdotoolError_);
}

bool RealProgram::Type(const QString& text) {
  bool ok = false;
  Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}, &ok);
  return ok || Fail(lastXdotoolError_);
}

bool RealProgram::Click(const QString& windowId, int x, int y) {
  bool ok = false;
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windowId, QString::number(x), QString::number(y),
           QStringLiteral("click"), QStringLiteral("1")},
          &ok);
  return ok || Fail(lastXdotoolError_);
}

bool RealProgram::Run(const std::vector<ProgramStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ProgramStep& step = steps[i];
    bool done = false;
    QString what;
    switch (step.kind) {
      case ProgramStep::Kind::Focus:
        done = !Focus(step.args.value(0), step.timeoutMs).isEmpty();
        what = QStringLiteral("focus on ") + Quoted(step.args.value(0));
        break;
      case ProgramStep::Kind::Gone:
        done = WaitGone(step.args.value(0), step.timeoutMs);
        what = Quoted(step.args.value(0)) + QStringLiteral(" gone");
        break;
      case ProgramStep::Kind::Keys:
        done = Keys(step.args);
        what = QStringLiteral("keys ") + step.args.join(QLatin1Char(' '));
        break;
      case ProgramStep::Kind::Type:
        done = Type(step.args.value(0));
        what = QStringLiteral("text ") + Quoted(step.args.value(0));
        break;
    }
    if (!done) {
      problem_ = QStringLiteral("step %1 (%2): ").arg(i + 1).arg(what).toStdString() + problem_;
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
