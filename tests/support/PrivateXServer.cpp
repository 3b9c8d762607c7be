#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

namespace testsupport {

namespace {

// A display number far from the low ones that servers ending right now may still hold: a server
// that is going away can remove the socket of a new one on its number, so numbers are drawn at
// random from a wide range instead of taking the lowest free one.
int DisplayNumberToTry() {
  for (;;) {
    const int number = 200 + static_cast<int>(QRandomGenerator::global()->bounded(20000));
    if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
        !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
      return number;
  }
}

}  // namespace

PrivateXServer::PrivateXServer(const QString& screen)
    : log_(QDir::tempPath() + QStringLiteral("/zorv-xvfb-%1-%2.log")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(reinterpret_cast<quintptr>(this))) {
  server_.setStandardErrorFile(log_);
  for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt) {
    const QString number = QString::number(DisplayNumberToTry());
    server_.setProgram(QStringLiteral("Xvfb"));
    // -noreset: without it the server resets itself whenever its last client leaves, and a program
    // that connects during the reset is turned away ("could not connect to display").
    // -r: no key auto-repeat. A test's key press and release are two requests of xdotool; on a busy
    // machine xdotool may be held between them for longer than the repeat delay, and the server
    // would then type the key again (a letter twice, a Return too many).
    server_.setArguments({QStringLiteral(":") + number, QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-noreset"), QStringLiteral("-r"), QStringLiteral("-screen"),
                          QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    server_.start();
    if (!server_.waitForStarted(10000)) throw std::runtime_error("Xvfb did not start");
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (!out.contains('\n') && timer.elapsed() < 20000) {
      server_.waitForReadyRead(200);
      out += server_.readAllStandardOutput();
      if (server_.state() == QProcess::NotRunning) break;
    }
    if (out.contains('\n')) {
      display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    } else {
      // Taken meanwhile by another server: another number.
      server_.kill();
      server_.waitForFinished(2000);
    }
  }
  if (display_.isEmpty()) throw std::runtime_error("Xvfb gave no display number: " + Log().toStdString());
}

PrivateXServer::~PrivateXServer() {
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(5000)) Kill();
  }
  QFile::remove(log_);
}

QString PrivateXServer::Log() const {
  QFile f(log_);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

void PrivateXServer::Kill() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.kill();
  server_.waitForFinished(5000);
}

bool PrivateXServer::Screenshot(const QString& path) const {
  if (server_.state() == QProcess::NotRunning) return false;
  return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                                                      QStringLiteral("root"), path}) == 0;
}

}  // namespace testsupport
