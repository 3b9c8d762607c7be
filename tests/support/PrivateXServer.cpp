#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <stdexcept>

namespace testsupport {

PrivateXServer::PrivateXServer(const QString& screen) {
  server_.setProgram(QStringLiteral("Xvfb"));
  server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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
  if (!out.contains('\n'))
    throw std::runtime_error("Xvfb gave no display number: " + server_.readAllStandardError().toStdString());
  display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
}

PrivateXServer::~PrivateXServer() {
  server_.terminate();
  if (!server_.waitForFinished(5000)) {
    server_.kill();
    server_.waitForFinished(2000);
  }
}

}  // namespace testsupport
