#pragma once
// The application object as the system sees it: a request to end, pending-message processing and
// the application's title.
#include <QString>

namespace ui {

class TApplication {
 public:
  // Asks the application to end: the main event loop (and any modal loop running now) ends when
  // control returns to it. A request made before the main loop runs keeps it from running.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Clears the request (tests run many start-ups in one process).
  void ResetTerminated() { terminated_ = false; }
  // Lets the application handle what is waiting (repaints, timers, input).
  void ProcessMessages();
  QString Title() const;
  // Runs the main event loop unless the end was requested already; answers the exit code.
  int Run();

 private:
  bool terminated_ = false;
  bool running_ = false;
};

TApplication& Application();

}  // namespace ui
