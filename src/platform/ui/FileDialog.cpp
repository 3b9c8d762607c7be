#include "platform/ui/FileDialog.h"

#include <QDir>
#include <QFileInfo>

namespace ui {

TSaveFileDialog::TSaveFileDialog(QWidget* owner, const FileDialogRequest& request)
    : QFileDialog(owner, request.title, QString(), request.filter), pathMustExist_(request.pathMustExist) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix(request.defaultExtension);
  setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  setOption(QFileDialog::ReadOnly, false);
  setFilter(filter() | QDir::Hidden);
  if (!request.initialFileName.isEmpty()) selectFile(request.initialFileName);
}

TOpenFileDialog::TOpenFileDialog(QWidget* owner, const FileDialogRequest& request)
    : QFileDialog(owner, request.title, QString(), request.filter) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setFilter(filter() | QDir::Hidden);
  if (!request.initialFileName.isEmpty()) selectFile(request.initialFileName);
}

void TSaveFileDialog::accept() {
  const QStringList escolhidos = selectedFiles();
  if (pathMustExist_ && !escolhidos.isEmpty()) {
    const QFileInfo escolhido(escolhidos.first());
    // A folder typed as the name is opened by the dialog itself.
    if (!escolhido.isDir() && !escolhido.absoluteDir().exists()) {
      MessageDlg(QStringLiteral("%1\nA pasta não existe.\nVerifique se o caminho informado está correto.")
                     .arg(QDir::toNativeSeparators(escolhido.absoluteFilePath())),
                 windowTitle(), TMsgDlgType::mtWarning, mbOK, this);
      return;
    }
  }
  QFileDialog::accept();
}

}  // namespace ui
