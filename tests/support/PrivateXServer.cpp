#include "support/PrivateXServer.h"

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

PrivateXServer::PrivateXServer(const QString& screen) {
  QString errors;
  for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt) {
    const QString number = QString::number(DisplayNumberToTry());
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral(":") + number, QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-screen"), QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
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
      errors += server_.readAllStandardError();
      server_.kill();
      server_.waitForFinished(2000);
    }
  }
  if (display_.isEmpty()) throw std::runtime_error("Xvfb gave no display number: " + errors.toStdString());
}

PrivateXServer::~PrivateXServer() {
  server_.terminate();
  if (!server_.waitForFinished(5000)) {
    server_.kill();
    server_.waitForFinished(2000);
  }
}

}  // namespace testsupport
