#pragma once
// A ui service for tests: records every message box, modal dialog and file dialog, and answers
// them from queues that the test fills. Nothing ever waits for a person.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/Ui.h"

namespace testsupport {

struct ShownBox {
  QString text;
  QString title;
  ui::TMsgDlgType icon = ui::TMsgDlgType::mtNone;
  int buttons = 0;
  int answer = ui::mrNone;
  // A box of buttons of its own: their captions in order, and the answers of Enter and Escape.
  QStringList captions;
  int defaultResult = ui::mrNone;
  int escapeResult = ui::mrNone;
};

// The answer to a box: a result (TModalResult), or the caption of a button of its own (the
// answer that button gives; a caption the box does not have throws).
struct BoxAnswer {
  BoxAnswer(int r) : result(r) {}
  BoxAnswer(const QString& c) : caption(c) {}
  BoxAnswer(const char* c) : caption(QString::fromUtf8(c)) {}
  int result = ui::mrNone;
  QString caption;
};

struct ShownDialog {
  QString className;
  QString objectName;
  int result;
};

class ScriptedUiService : public ui::IUiService {
 public:
  // Every box shown, in order.
  std::vector<ShownBox> boxes;
  // Answers for the next boxes; when empty, a box answers OK, else Yes, else its first button (a
  // box of buttons of its own: the one Enter presses).
  std::deque<BoxAnswer> boxAnswers;
  // When set, answers a box of buttons of its own that finds the queue empty (it sees the box as
  // recorded, its answer not yet filled in).
  std::function<BoxAnswer(const ShownBox&)> customBoxHandler;

  // Every modal dialog shown, in order.
  std::vector<ShownDialog> dialogs;
  // Handlers for the next modal dialogs, taken in order. A handler receives the dialog (already
  // visible) and must end it (done/accept/reject, a button click) or answer a result itself.
  // Without a handler a modal dialog is closed at once with Cancel and counted as unexpected.
  std::deque<std::function<int(QDialog*)>> modalHandlers;
  int unexpectedModals = 0;

  // Answers of the file dialogs (empty text: the user cancelled).
  std::deque<QString> saveFileNames;
  std::deque<QString> openFileNames;
  std::vector<ui::FileDialogRequest> fileDialogs;

  void Reset();
  // Texts of the boxes shown, in order.
  QStringList BoxTexts() const;

  int MessageBox(const ui::MessageRequest& request) override;
  // The box of buttons of its own: answered from the queue (a result or a caption), else by the
  // button Enter presses.
  int CustomBox(const ui::MessageRequest& request);
  int ExecModal(QDialog* dialog) override;
  QString SaveFileName(QWidget* owner, const ui::FileDialogRequest& request) override;
  QString OpenFileName(QWidget* owner, const ui::FileDialogRequest& request) override;
};

// The scripted service that the test main installs for every test (reset before each test).
ScriptedUiService& ScriptedUi();

// Installs the scripted service for the test run and resets it (and the application's end request)
// before each test. Call after GoogleTest and the application object were set up.
void InstallScriptedUiForTests();

// Processes pending events until `done` answers true or the timeout passes; answers `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace testsupport
