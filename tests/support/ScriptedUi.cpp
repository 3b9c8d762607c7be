#include "support/ScriptedUi.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

void ScriptedUiService::Reset() {
  boxes.clear();
  boxAnswers.clear();
  dialogs.clear();
  modalHandlers.clear();
  unexpectedModals = 0;
  saveFileNames.clear();
  openFileNames.clear();
  fileDialogs.clear();
}

QStringList ScriptedUiService::BoxTexts() const {
  QStringList out;
  for (const auto& b : boxes) out << b.text;
  return out;
}

int ScriptedUiService::MessageBox(const ui::MessageRequest& request) {
  int answer = 0;
  if (!boxAnswers.empty()) {
    answer = boxAnswers.front();
    boxAnswers.pop_front();
  } else if (request.buttons & ui::mbOK) {
    answer = ui::mrOk;
  } else if (request.buttons & ui::mbYes) {
    answer = ui::mrYes;
  } else if (request.buttons & ui::mbRetry) {
    answer = ui::mrRetry;
  } else {
    answer = ui::mrCancel;
  }
  boxes.push_back({request.text, request.title, request.icon, request.buttons, answer});
  return answer;
}

int ScriptedUiService::ExecModal(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  const QString className = QString::fromLatin1(dialog->metaObject()->className());
  const QString objectName = dialog->objectName();
  dialog->setResult(ui::mrNone);
  dialog->show();
  QCoreApplication::processEvents();
  int result = ui::mrCancel;
  if (!modalHandlers.empty()) {
    auto handler = std::move(modalHandlers.front());
    modalHandlers.pop_front();
    result = handler(dialog);
    if (guard && result == ui::mrNone) result = guard->result();
  } else {
    ++unexpectedModals;
    if (guard) guard->done(ui::mrCancel);
  }
  if (guard && guard->isVisible()) guard->hide();
  dialogs.push_back({className, objectName, result});
  return result;
}

QString ScriptedUiService::SaveFileName(QWidget*, const ui::FileDialogRequest& request) {
  fileDialogs.push_back(request);
  if (saveFileNames.empty()) return QString();
  QString name = saveFileNames.front();
  saveFileNames.pop_front();
  return name;
}

QString ScriptedUiService::OpenFileName(QWidget*, const ui::FileDialogRequest& request) {
  fileDialogs.push_back(request);
  if (openFileNames.empty()) return QString();
  QString name = openFileNames.front();
  openFileNames.pop_front();
  return name;
}

ScriptedUiService& ScriptedUi() {
  static ScriptedUiService service;
  return service;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace testsupport
