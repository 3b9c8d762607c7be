#pragma once
// The production ui service: Qt's own message boxes and file dialogs, with Qt's Portuguese texts.
#include <memory>

#include "platform/ui/Ui.h"

class QMessageBox;

namespace ui {

class QtUiService : public IUiService {
 public:
  int MessageBox(const MessageRequest& request) override;
  int ExecModal(QDialog* dialog) override;
  QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
  QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
};

// The box of a request with buttons of its own, built and not yet shown: the buttons in their
// order, Enter on the default one, Escape (and the close box) on the escape one; each button
// keeps the answer it gives.
std::unique_ptr<QMessageBox> BuildCustomMessageBox(const MessageRequest& request);

// Loads Qt's Brazilian Portuguese translations (buttons "Sim", "Não", file dialogs) into the
// running application. Answers false when they are not installed.
bool InstallPortugueseTranslations();

}  // namespace ui
