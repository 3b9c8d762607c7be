#pragma once
// Whether the windows can be shown at all. Without a display, Qt's window system plug-in gives up
// with a fatal message and an abort, which the crash reporter would take for a crash of the
// program. The window mode asks first and, when there is no display, says so in one line and
// ends with kSemTelaStatus.
#include <QString>
#include <QtGlobal>

namespace app {

inline constexpr int kSemTelaStatus = 1;

// The reason no window can be shown (one sentence), or a null text when a display seems to be
// there. Only the X display named by DISPLAY is tried; a window system chosen by QT_QPA_PLATFORM
// or a Wayland session is left to Qt (GuardaDaTela covers its failure).
QString FaltaDeTela();

// While it lives, a fatal message of Qt (its window system plug-in failing while the application
// object is made) ends the program with one line on standard error and kSemTelaStatus instead of
// an abort. Other messages pass on to the handler that was installed before.
class GuardaDaTela {
 public:
  GuardaDaTela();
  ~GuardaDaTela();
  GuardaDaTela(const GuardaDaTela&) = delete;
  GuardaDaTela& operator=(const GuardaDaTela&) = delete;

 private:
  QtMessageHandler anterior_;
};

// Writes "zorv-regras: <motivo>" on standard error.
void DizerSemTela(const QString& motivo);

}  // namespace app
