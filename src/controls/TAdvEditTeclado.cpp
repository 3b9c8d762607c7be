// TAdvEdit: a Qt key event becomes the two steps the rules sit on. The key-down step gets the
// virtual key code and the modifiers, the character step each character the key types; after each
// step the edit's own processing handles what the rule left (caret moves, Delete, typing within
// the maximum length, Backspace, copy, cut and paste). Keys that only move or select (Home, End,
// Up, Down) keep QLineEdit's behaviour; Enter and Escape go on to the window.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

#include "controls/TAdvEditP.h"

namespace {

constexpr int kTeclaA = 'A';
constexpr char16_t kCopiar = 3;      // Ctrl+C
constexpr char16_t kColar = 22;      // Ctrl+V
constexpr char16_t kRecortar = 24;   // Ctrl+X
constexpr char16_t kDesfazer = 26;   // Ctrl+Z

}  // namespace

int TAdvEdit::CodigoTecla(const QKeyEvent& event) {
  const int tecla = event.key();
  const bool teclado = event.modifiers() & Qt::KeypadModifier;
  // Letters and digits have the same codes in Qt and as virtual keys.
  if (tecla >= Qt::Key_A && tecla <= Qt::Key_Z) return tecla;
  if (tecla >= Qt::Key_0 && tecla <= Qt::Key_9) return teclado ? 96 + (tecla - Qt::Key_0) : tecla;
  if (tecla >= Qt::Key_F1 && tecla <= Qt::Key_F24) return vkF2 - 1 + (tecla - Qt::Key_F1);
  switch (tecla) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_Asterisk: return teclado ? 106 : vkOutra;
    case Qt::Key_Plus: return teclado ? 107 : 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Minus: return teclado ? 109 : 189;
    case Qt::Key_Period: return teclado ? 110 : 190;
    case Qt::Key_Slash: return teclado ? 111 : 191;
    default: return vkOutra;
  }
}

QString TAdvEdit::CaracteresTecla(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(13));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString();
    default: break;
  }
  const bool ctrl = event.modifiers() & Qt::ControlModifier;
  const bool alt = event.modifiers() & Qt::AltModifier;
  if (ctrl && !alt) {
    // Ctrl with a letter types its control character (Ctrl+C is 3); with anything else nothing.
    const int tecla = event.key();
    if (tecla >= Qt::Key_A && tecla <= Qt::Key_Z) return QString(QChar(tecla - Qt::Key_A + 1));
    return QString();
  }
  // Alt with a key is a menu or button shortcut, not typing.
  if (alt && !ctrl) return QString();
  QString caracteres;
  for (QChar c : event.text())
    if (c.unicode() >= 32 && c.unicode() != 127) caracteres += c;
  return caracteres;
}

void TAdvEdit::keyPressEvent(QKeyEvent* event) {
  const int codigo = CodigoTecla(*event);
  const Qt::KeyboardModifiers shift = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const QString caracteres = CaracteresTecla(*event);
  // F2 runs a modal dialog: the window may go away meanwhile.
  const QPointer<TAdvEdit> vivo(this);

  int key = codigo;
  KeyDown(key, shift);
  if (!vivo) return;
  const bool doQt = key != 0 && ProcessarTeclaPadrao(key, shift) && key == codigo;

  for (QChar caractere : caracteres) {
    if (!vivo) return;
    KeyPress(caractere);
    if (!vivo) return;
    if (!caractere.isNull()) ProcessarCaracterePadrao(caractere);
  }
  if (!vivo) return;
  // Enter and Escape reach the window as QLineEdit passes them on (default button, key preview).
  if (doQt || codigo == vkReturn || codigo == vkEscape) QLineEdit::keyPressEvent(event);
  else event->accept();
}

bool TAdvEdit::ProcessarTeclaPadrao(int key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  const bool maiuscula = shift & Qt::ShiftModifier;
  switch (key) {
    case vkLeft:
      // From the caret's end of the selection, as the platform's edit moves it.
      if (ctrl) cursorWordBackward(maiuscula);
      else cursorBackward(maiuscula, 1);
      return false;
    case vkRight:
      if (ctrl) cursorWordForward(maiuscula);
      else cursorForward(maiuscula, 1);
      return false;
    case vkDelete:
      if (!isReadOnly()) ExcluirAdiante(shift);
      return false;
    case vkInsert:
      if (maiuscula && !ctrl) {
        if (!isReadOnly()) WMPaste();
      } else if (ctrl && !maiuscula) {
        CopiarSelecao();
      }
      return false;
    case vkHome:
    case vkEnd:
    case vkUp:
    case vkDown:
    case vkPrior:
    case vkNext:
      return true;
    case kTeclaA:
      return shift == Qt::ControlModifier;  // select all
    default:
      return false;
  }
}

void TAdvEdit::ExcluirAdiante(Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  const bool maiuscula = shift & Qt::ShiftModifier;
  if (ctrl && maiuscula) return;
  if (hasSelectedText()) {
    // Shift+Delete cuts the selection.
    if (maiuscula) RecortarSelecao();
    else SetSelText(QString());
  } else if (ctrl) {
    // Ctrl+Delete removes everything after the caret.
    const int caret = cursorPosition();
    setSelection(caret, static_cast<int>(text().size()) - caret);
    SetSelText(QString());
  } else {
    EscreverComo([this] { QLineEdit::del(); });
  }
}

void TAdvEdit::ProcessarCaracterePadrao(QChar key) {
  switch (key.unicode()) {
    case 8:
      if (!isReadOnly()) EscreverComo([this] { QLineEdit::backspace(); });
      return;
    case kCopiar:
      CopiarSelecao();
      return;
    case kColar:
      if (!isReadOnly()) WMPaste();
      return;
    case kRecortar:
      if (!isReadOnly()) RecortarSelecao();
      return;
    case kDesfazer:
      if (!isReadOnly()) EscreverComo([this] { QLineEdit::undo(); });
      return;
    default:
      break;
  }
  if (key.unicode() < 32 || key.unicode() == 127 || isReadOnly()) return;
  if (maxLength() > 0 && text().size() - SelLength() + 1 > maxLength()) return;
  SetSelText(QString(key));
}

void TAdvEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Qt shows the composition still in progress, but never edits the text with it: with a
  // selection it would remove the selected text when a composition starts or ends, and the
  // method's replacement of text around the caret would pass by the rules. So the composition
  // alone goes to Qt, and only while nothing is selected; the committed text follows it, typed
  // through the character rule like keys.
  if (!hasSelectedText()) {
    QInputMethodEvent composicao(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&composicao);
  }
  DigitarTexto(event->commitString());
  event->accept();
}
