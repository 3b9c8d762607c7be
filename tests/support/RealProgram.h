#pragma once
// The real program under a private X server, for tests that start it as a user does: the
// executable copied into a folder of its own (it looks for its catalogue beside itself), started
// with a display and an environment of the test's choosing, and driven with xdotool.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/PrivateXServer.h"

namespace testsupport {

// In a child just before it runs another program: every signal back to its default action and
// none blocked, whatever the test process ignores or blocks (a background job of a script ignores
// SIGINT, and children inherit that).
void ResetSignalsForChild();

class RealProgram {
 public:
  // Copies `executable` into `folder` as zorv-regras.
  RealProgram(const QString& executable, const QString& folder);
  ~RealProgram();
  RealProgram(const RealProgram&) = delete;
  RealProgram& operator=(const RealProgram&) = delete;

  // The environment of the next start: the test's own with the display, the xcb platform and the
  // working folder set. Change it before Start().
  QProcessEnvironment& Environment() { return env_; }
  void SetDisplay(const QString& display);

  // Throws std::runtime_error when the program does not start.
  void Start();
  QProcess& Process() { return process_; }
  qint64 Pid() const { return process_.processId(); }
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  // Waits for the program's end; false when it still runs after `timeoutMs`.
  bool WaitEnd(int timeoutMs);
  // What the program wrote to its standard output and error since it was last started.
  QString Output() const;

  // Waits for a visible window whose title is exactly `title`; answers its id, or empty when the
  // program ended or the time ran out.
  QString WaitWindow(const QString& title, int timeoutMs = 30000);
  // WaitWindow, then gives that window the keyboard focus and waits until it has it.
  QString Focus(const QString& title, int timeoutMs = 30000);
  bool WindowVisible(const QString& title);
  // Keys as xdotool names them ("Return", "alt+f"), and plain text.
  bool Keys(const QStringList& keys);
  bool Type(const QString& text);
  // A mouse click at a point of a window, relative to its top left corner.
  bool Click(const QString& windowId, int x, int y);

 private:
  QString Xdotool(const QStringList& args, bool* ok = nullptr);

  QString executable_;
  QString output_;
  QProcessEnvironment env_;
  QProcess process_;
};

}  // namespace testsupport
