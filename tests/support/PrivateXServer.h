#pragma once
// A private X server (Xvfb) on a display number drawn at random from a wide range, stopped with
// the object. Throws std::runtime_error when it does not start.
#include <QProcess>
#include <QString>

namespace testsupport {

class PrivateXServer {
 public:
  // `screen`: width x height x depth of its one screen.
  explicit PrivateXServer(const QString& screen = QStringLiteral("1024x768x24"));
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":<number>", for DISPLAY.
  const QString& Display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

}  // namespace testsupport
