#pragma once
// The one service through which the system shows message boxes, modal dialogs and file dialogs.
// Production shows Qt dialogs (QtUiService); tests install a scripted service that records every
// box shown and answers it.
#include <QString>
#include <QStringList>
#include <vector>

class QDialog;
class QWidget;

namespace ui {

enum class TMsgDlgType { mtNone, mtInformation, mtWarning, mtError, mtConfirmation };

// Buttons of a message box, combined as a bit set.
enum TMsgDlgBtn : int {
  mbYes = 1 << 0,
  mbNo = 1 << 1,
  mbOK = 1 << 2,
  mbCancel = 1 << 3,
  mbAbort = 1 << 4,
  mbRetry = 1 << 5,
  mbIgnore = 1 << 6,
};

// Results of modal dialogs and message boxes.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

// A button of a box with a caption of its own ("&" before the accelerator letter) and the
// answer it gives.
struct MessageButton {
  QString caption;
  int result = mrNone;
};

struct MessageRequest {
  QWidget* owner = nullptr;
  QString text;
  QString title;
  TMsgDlgType icon = TMsgDlgType::mtNone;
  int buttons = mbOK;
  // When not empty, these buttons, in this order, replace `buttons`.
  std::vector<MessageButton> customButtons;
  // For custom buttons: the answer of the button that Enter presses, and the answer of Escape and
  // of the close box (mrNone: the first button's and the last button's).
  int defaultResult = mrNone;
  int escapeResult = mrNone;
};

struct FileDialogRequest {
  QString title;
  QString filter;            // Qt filter text, e.g. "Arquivos Ini (*.ini)"
  QString defaultExtension;  // without the dot; added to a name typed without one
  QString initialFileName;   // empty: the dialog starts without a file name
  bool confirmOverwrite = false;
  bool pathMustExist = false;  // a save dialog refuses a name in a folder that does not exist
};

class IUiService {
 public:
  virtual ~IUiService();
  // Shows the box and answers the TModalResult of the button pressed.
  virtual int MessageBox(const MessageRequest& request) = 0;
  // Shows the dialog modally and answers its result (TModalResult).
  virtual int ExecModal(QDialog* dialog) = 0;
  // Full path of the chosen file, or empty when the user cancelled.
  virtual QString SaveFileName(QWidget* owner, const FileDialogRequest& request) = 0;
  virtual QString OpenFileName(QWidget* owner, const FileDialogRequest& request) = 0;
};

// The service in use; the production service unless a test installed another.
IUiService& Ui();
// Installs a service (not owned) and returns the previous one; nullptr restores production.
IUiService* SetUi(IUiService* service);

// A plain box titled with the application's name: OK button, no icon.
int ShowMessage(const QString& text, QWidget* owner = nullptr);
// A box with its own title, icon and buttons.
int MessageDlg(const QString& text, const QString& title, TMsgDlgType icon, int buttons, QWidget* owner = nullptr);
// A box with buttons of its own, in order; `defaultResult` is pressed by Enter, `escapeResult`
// answers Escape and the close box.
int MessageDlgButtons(const QString& text, const QString& title, TMsgDlgType icon,
                      const std::vector<MessageButton>& buttons, int defaultResult, int escapeResult,
                      QWidget* owner = nullptr);
// The error box: error icon, OK, titled "Erro".
int ShowError(const QString& text, QWidget* owner = nullptr);

}  // namespace ui
