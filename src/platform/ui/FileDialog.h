#pragma once
// The save dialog of the production ui service. It is Qt's own dialog (never the desktop's), so
// that its rules hold everywhere: among them, a request with pathMustExist refuses a name whose
// folder does not exist, as the platform's save dialog does, instead of answering a path that
// cannot be written.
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

}  // namespace ui
