#pragma once
// The real program under a private X server, for tests that start it as a user does: the
// executable copied into a folder of its own (it looks for its catalogue beside itself), started
// with a display and an environment of the test's choosing, and driven with xdotool.
//
// Nothing here sleeps for a fixed time. Keys go to the window that has the X keyboard focus, and
// the X server hands them to the program in order with the focus changes, so a step waits only for
// what the next one needs: a window on screen and focused, a window gone, the program's end. Every
// wait is bounded, and when one runs out Problem() says what was awaited and what was seen.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "support/PrivateXServer.h"

namespace testsupport {

// In a child just before it runs another program: every signal back to its default action and
// none blocked, whatever the test process ignores or blocks (a background job of a script ignores
// SIGINT, and children inherit that).
void ResetSignalsForChild();

// One step of a script that drives the program.
struct ProgramStep {
  enum class Kind { Focus, Gone, Keys, Type };
  Kind kind;
  QStringList args;
  int timeoutMs;
};
// Waits for the window titled `title`, gives it the keyboard focus and waits until it has it.
inline ProgramStep FocusOn(const QString& title, int timeoutMs = 30000) {
  return {ProgramStep::Kind::Focus, {title}, timeoutMs};
}
// Waits until no window titled `title` is on screen (a box that the last keys closed).
inline ProgramStep Closed(const QString& title, int timeoutMs = 30000) {
  return {ProgramStep::Kind::Gone, {title}, timeoutMs};
}
// Keys as xdotool names them ("Return", "alt+f").
inline ProgramStep Press(const QStringList& keys) { return {ProgramStep::Kind::Keys, keys, 0}; }
// Plain text.
inline ProgramStep Typed(const QString& text) { return {ProgramStep::Kind::Type, {text}, 0}; }

// "&Novo" in the rule editor, acted on, with the focus in the program name. A button's Alt+letter
// acts when Qt's click animation ends, 100 ms later, and keys typed meanwhile would go to the field
// that had the focus (or be cleared by "&Novo"). "&Gravar" pressed next on the empty rule acts
// after it, in order, and shows the box about the missing program name; closing that box puts the
// focus in the program name.
std::vector<ProgramStep> NewRuleInEditor();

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
  // WaitWindow, then gives that window the keyboard focus and waits until it has it; empty when
  // either did not happen in time.
  QString Focus(const QString& title, int timeoutMs = 30000);
  // Waits until no visible window has the title `title`.
  bool WaitGone(const QString& title, int timeoutMs = 30000);
  bool WindowVisible(const QString& title);
  // Keys as xdotool names them ("Return", "alt+f"), and plain text; false when xdotool failed.
  bool Keys(const QStringList& keys);
  bool Type(const QString& text);
  // A mouse click at a point of a window, relative to its top left corner.
  bool Click(const QString& windowId, int x, int y);
  // The steps in order; stops at the first that fails, which Problem() then names.
  bool Run(const std::vector<ProgramStep>& steps);

  // Why the last wait or action failed: what was awaited, and what the screen and the program
  // showed instead.
  const std::string& Problem() const { return problem_; }

 private:
  QString Xdotool(const QStringList& args, bool* ok = nullptr);
  QString FindWindow(const QString& title);
  bool Fail(const QString& what);
  // The titles of the visible windows and the program's state, for failure messages.
  QString Scene();

  QString executable_;
  QString output_;
  QProcessEnvironment env_;
  QProcess process_;
  std::string problem_;
  QString lastXdotoolError_;
};

}  // namespace testsupport
