#include "platform/ui/Memo.h"

#include <QKeyEvent>
#include <QMimeData>

namespace ui {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

int TMemo::Room() const {
  if (maxLength_ <= 0) return INT_MAX;
  const QTextCursor c = textCursor();
  return maxLength_ - (document()->characterCount() - 1) + (c.selectionEnd() - c.selectionStart());
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool inserts = !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
  const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if ((inserts || newLine) && Room() < 1) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText() || maxLength_ <= 0) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  const int room = Room();
  if (room <= 0) return;
  textCursor().insertText(source->text().left(room));
}

}  // namespace ui
