#pragma once
// The production ui service: Qt's own message boxes and file dialogs, with Qt's Portuguese texts.
#include "platform/ui/Ui.h"

namespace ui {

class QtUiService : public IUiService {
 public:
  int MessageBox(const MessageRequest& request) override;
  int ExecModal(QDialog* dialog) override;
  QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
  QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
};

// Loads Qt's Brazilian Portuguese translations (buttons "Sim", "Não", file dialogs) into the
// running application. Answers false when they are not installed.
bool InstallPortugueseTranslations();

}  // namespace ui
