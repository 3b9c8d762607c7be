#pragma once
// The file dialogs of the production ui service. They are Qt's own dialogs (never the desktop's),
// so that their rules hold everywhere: a save request with pathMustExist refuses a name whose
// folder does not exist, as the platform's save dialog does, instead of answering a path that
// cannot be written; and every file is listed, those whose names begin with "." too (the files
// are the program's, not hidden ones of the desktop).
#include <QFileDialog>

#include "platform/ui/Ui.h"

namespace ui {

class TSaveFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  TSaveFileDialog(QWidget* owner, const FileDialogRequest& request);

  void accept() override;

 private:
  bool pathMustExist_;
};

class TOpenFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  TOpenFileDialog(QWidget* owner, const FileDialogRequest& request);
};

}  // namespace ui
