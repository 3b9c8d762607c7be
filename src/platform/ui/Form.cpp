#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "platform/ui/Ui.h"

namespace ui {

QChar CharOfKeyEvent(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QChar(13);
    case Qt::Key_Escape:
      return QChar(27);
    case Qt::Key_Backspace:
      return QChar(8);
    case Qt::Key_Tab:
      return QChar(9);
    default:
      break;
  }
  const QString text = event->text();
  return text.size() == 1 ? text[0] : QChar();
}

TForm::TForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

TForm::~TForm() {
  if (keyPreview_ && qApp) qApp->removeEventFilter(this);
}

void TForm::SetFixedClientSize(int width, int height) {
  designed_ = TDesignedLayout::Record(this, QSize(width, height));
  fitted_ = QSize();
  FitToText();
}

QSize TForm::ClientGrowth() const {
  return designed_.IsEmpty() || !fitted_.isValid() ? QSize(0, 0) : fitted_ - designed_.Client();
}

void TForm::FitToText() {
  if (designed_.IsEmpty()) return;
  // A window that its own code made larger than its fitted size (a panel shown below) stays as
  // much larger.
  const QSize extra = fitted_.isValid() ? size() - fitted_ : QSize(0, 0);
  fitted_ = designed_.Fit();
  setFixedSize(fitted_ + extra);
}

void TForm::showEvent(QShowEvent* event) {
  // Fonts, pictures and items are final now.
  if (!event->spontaneous()) FitToText();
  QDialog::showEvent(event);
}

void TForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitToText();
}

int TForm::ShowModal() {
  setResult(mrNone);
  return Ui().ExecModal(this);
}

void TForm::SetModalResult(int result) { done(result); }

void TForm::reject() { done(mrCancel); }

void TForm::SetKeyPreview(bool on) {
  if (on == keyPreview_) return;
  keyPreview_ = on;
  // An application-wide filter also sees controls created after this call.
  if (on) qApp->installEventFilter(this);
  else qApp->removeEventFilter(this);
}

void TForm::SelectNext(bool forward) { focusNextPrevChild(forward); }

void TForm::FormKeyPress(QWidget*, QChar&) {}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QDialog::eventFilter(watched, event);
  auto* target = static_cast<QWidget*>(watched);
  if (target->window() != this) return QDialog::eventFilter(watched, event);
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  QChar key = CharOfKeyEvent(keyEvent);
  if (key.isNull()) return QDialog::eventFilter(watched, event);
  // A focused push button takes Enter itself, before the window sees the character.
  if (key.unicode() == 13) {
    if (auto* button = qobject_cast<QAbstractButton*>(target); button && qobject_cast<QPushButton*>(button)) {
      button->click();
      return true;
    }
  }
  FormKeyPress(target, key);
  return key.isNull();
}

}  // namespace ui
