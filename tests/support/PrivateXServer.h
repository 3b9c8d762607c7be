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
  // SIGKILL: the display goes away under its clients, as when the X server dies.
  void Kill();
  // A picture of the whole screen into `path` (PNG); false when it could not be taken.
  bool Screenshot(const QString& path) const;
  // What the server wrote to its standard error.
  QString Log() const;

 private:
  QString log_;
  QProcess server_;
  QString display_;
};

}  // namespace testsupport
