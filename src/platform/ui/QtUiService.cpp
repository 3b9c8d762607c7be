#include "platform/ui/QtUiService.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "platform/ui/Application.h"
#include "platform/ui/FileDialog.h"

namespace ui {

namespace {

// The answer a custom button gives, kept on the button.
const char* const kResultProperty = "zorvResult";

struct ButtonMap {
  int ours;
  QMessageBox::StandardButton qt;
  int result;
};

const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},         {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},            {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},   {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

QMessageBox::Icon IconOf(TMsgDlgType t) {
  switch (t) {
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildCustomMessageBox(const MessageRequest& request) {
  auto box = std::make_unique<QMessageBox>(IconOf(request.icon), request.title, request.text, QMessageBox::NoButton,
                                           request.owner);
  const int defaultResult =
      request.defaultResult != mrNone ? request.defaultResult : request.customButtons.front().result;
  const int escapeResult = request.escapeResult != mrNone ? request.escapeResult : request.customButtons.back().result;
  for (const MessageButton& b : request.customButtons) {
    // One role for all: the box keeps their order whatever the platform's button layout.
    QPushButton* button = box->addButton(b.caption, QMessageBox::ActionRole);
    button->setProperty(kResultProperty, b.result);
    if (b.result == defaultResult) box->setDefaultButton(button);
    if (b.result == escapeResult) box->setEscapeButton(button);
  }
  return box;
}

namespace {

int CustomBox(const MessageRequest& request) {
  std::unique_ptr<QMessageBox> box = BuildCustomMessageBox(request);
  box->exec();
  // Closed by its close box: Escape's answer.
  QAbstractButton* pressed = box->clickedButton() ? box->clickedButton() : box->escapeButton();
  return pressed ? pressed->property(kResultProperty).toInt() : request.customButtons.back().result;
}

}  // namespace

int QtUiService::MessageBox(const MessageRequest& request) {
  if (!request.customButtons.empty()) return CustomBox(request);
  QMessageBox box(IconOf(request.icon), request.title, request.text, QMessageBox::NoButton, request.owner);
  for (const auto& b : kButtons)
    if (request.buttons & b.ours) box.addButton(b.qt);
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  box.exec();
  auto* clicked = box.clickedButton();
  QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
  for (const auto& b : kButtons)
    if (b.qt == pressed) return b.result;
  // Closed without a button: the box's cancel answer.
  if (request.buttons & mbCancel) return mrCancel;
  if (request.buttons & mbNo) return mrNo;
  return mrOk;
}

int QtUiService::ExecModal(QDialog* dialog) {
  if (Application().Terminated()) return mrCancel;
  return dialog->exec();
}

QString QtUiService::SaveFileName(QWidget* owner, const FileDialogRequest& request) {
  TSaveFileDialog dialog(owner, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString QtUiService::OpenFileName(QWidget* owner, const FileDialogRequest& request) {
  TOpenFileDialog dialog(owner, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool InstallPortugueseTranslations() {
  auto* translator = new QTranslator(qApp);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_pt_BR"), dir)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace ui
