#include "support/ScriptedUi.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <optional>
#include <stdexcept>

namespace testsupport {

void ScriptedUiService::Reset() {
  boxes.clear();
  boxAnswers.clear();
  customBoxHandler = nullptr;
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
  if (!request.customButtons.empty()) return CustomBox(request);
  int answer = 0;
  if (!boxAnswers.empty()) {
    const BoxAnswer given = boxAnswers.front();
    boxAnswers.pop_front();
    if (!given.caption.isEmpty())
      throw std::runtime_error("a box of standard buttons answered by the caption " + given.caption.toStdString() +
                               ": " + request.text.toStdString());
    answer = given.result;
  } else if (request.buttons & ui::mbOK) {
    answer = ui::mrOk;
  } else if (request.buttons & ui::mbYes) {
    answer = ui::mrYes;
  } else if (request.buttons & ui::mbRetry) {
    answer = ui::mrRetry;
  } else {
    answer = ui::mrCancel;
  }
  ShownBox shown;
  shown.text = request.text;
  shown.title = request.title;
  shown.icon = request.icon;
  shown.buttons = request.buttons;
  shown.answer = answer;
  boxes.push_back(shown);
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

int ScriptedUiService::CustomBox(const ui::MessageRequest& request) {
  ShownBox shown;
  shown.text = request.text;
  shown.title = request.title;
  shown.icon = request.icon;
  shown.buttons = 0;
  shown.defaultResult = request.defaultResult;
  shown.escapeResult = request.escapeResult;
  for (const ui::MessageButton& b : request.customButtons) shown.captions << b.caption;
  if (shown.defaultResult == ui::mrNone) shown.defaultResult = request.customButtons.front().result;
  if (shown.escapeResult == ui::mrNone) shown.escapeResult = request.customButtons.back().result;
  shown.answer = shown.defaultResult;
  std::optional<BoxAnswer> answer;
  if (!boxAnswers.empty()) {
    answer = boxAnswers.front();
    boxAnswers.pop_front();
  } else if (customBoxHandler) {
    answer = customBoxHandler(shown);
  }
  if (answer) {
    const BoxAnswer given = *answer;
    if (given.caption.isEmpty()) {
      shown.answer = given.result;
    } else {
      const int i = static_cast<int>(shown.captions.indexOf(given.caption));
      if (i < 0)
        throw std::runtime_error("the box has no button " + given.caption.toStdString() + ": " +
                                 shown.captions.join(QLatin1Char('/')).toStdString());
      shown.answer = request.customButtons[static_cast<size_t>(i)].result;
    }
  }
  boxes.push_back(shown);
  return shown.answer;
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
