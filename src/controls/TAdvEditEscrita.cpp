// TAdvEdit: how the text gets written. The control's own writes raise one change notification
// once they are complete. Writes that reach QLineEdit past this class (through a QLineEdit
// pointer or Qt's own slots: setText, setMaxLength, paste, insert) are seen when QLineEdit reports
// the change, and are brought under the same rules: a replaced text puts the caret at 0, a limit
// set on the base limits typing only, and inserted text goes through the paste or the character
// rule like the user's.
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>

#include "controls/TAdvEditP.h"

namespace {

// QLineEdit's own limit while it has none of ours: every text the control writes fits.
constexpr int kSemLimiteQt = 32767;

// Counts the control's own writes so that each raises one change notification once Qt is done.
class EscritaPropria {
 public:
  explicit EscritaPropria(int& contador) : contador_(contador) { ++contador_; }
  ~EscritaPropria() { --contador_; }
  EscritaPropria(const EscritaPropria&) = delete;
  EscritaPropria& operator=(const EscritaPropria&) = delete;

 private:
  int& contador_;
};

}  // namespace

void TAdvEdit::VigiarEscritas() {
  // QLineEdit tells an edit (textEdited) just before the change itself (textChanged).
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (escrevendo_ == 0) editadoPorFora_ = true;
  });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& novo) {
    if (escrevendo_ > 0) {
      mudou_ = true;
      textoVisto_ = novo;
      return;
    }
    const bool editado = editadoPorFora_;
    editadoPorFora_ = false;
    AtenderEscritaDeFora(novo, editado);
  });
  // The selection a write from outside found: QLineEdit reports selection and caret only after
  // the text.
  connect(this, &QLineEdit::selectionChanged, this, &TAdvEdit::LembrarSelecao);
  connect(this, &QLineEdit::cursorPositionChanged, this, &TAdvEdit::LembrarSelecao);
}

void TAdvEdit::LembrarSelecao() {
  selInicioVista_ = SelStart();
  selTamanhoVista_ = SelLength();
}

void TAdvEdit::TextoAlterado() {
  if (escrevendo_ > 0 || !mudou_) return;
  mudou_ = false;
  emit OnChange();
}

void TAdvEdit::EscreverComo(const std::function<void()>& escrita) {
  AdotarLimiteDaBase();
  {
    EscritaPropria propria(escrevendo_);
    escrita();
  }
  TextoAlterado();
}

void TAdvEdit::setText(const QString& novo) {
  if (novo == text()) return;
  EscreverComo([&] {
    QLineEdit::setText(novo);
    QLineEdit::setCursorPosition(0);
  });
}

int TAdvEdit::maxLength() const {
  const int base = QLineEdit::maxLength();
  return base != kSemLimiteQt ? base : maxLength_;
}

void TAdvEdit::setMaxLength(int length) {
  AdotarLimiteDaBase();
  maxLength_ = length;
}

void TAdvEdit::AdotarLimiteDaBase() {
  const int base = QLineEdit::maxLength();
  if (base == kSemLimiteQt) return;
  maxLength_ = base;
  // Giving QLineEdit its own limit back rewrites the text in place, which moves the caret to the
  // end: the caret and the selection stay where they were.
  const int cursor = cursorPosition();
  const int inicio = SelStart();
  const int tamanho = SelLength();
  {
    EscritaPropria propria(escrevendo_);
    QLineEdit::setMaxLength(kSemLimiteQt);
  }
  if (tamanho > 0) setSelection(cursor == inicio ? inicio + tamanho : inicio, cursor == inicio ? -tamanho : tamanho);
  else setCursorPosition(cursor);
}

void TAdvEdit::Restaurar(const QString& texto, int inicio, int tamanho) {
  {
    EscritaPropria propria(escrevendo_);
    QLineEdit::setText(texto);
    setCursorPosition(inicio);
    if (tamanho > 0) setSelection(inicio, tamanho);
  }
  mudou_ = false;
  textoVisto_ = texto;
}

void TAdvEdit::DigitarTexto(const QString& texto) {
  const QPointer<TAdvEdit> vivo(this);
  for (QChar caractere : texto) {
    KeyPress(caractere);
    if (!vivo) return;
    if (!caractere.isNull() && caractere.unicode() >= 32) ProcessarCaracterePadrao(caractere);
  }
}

void TAdvEdit::AtenderEscritaDeFora(const QString& novo, bool editado) {
  const QString antes = textoVisto_;
  const int inicio = std::min(selInicioVista_, static_cast<int>(antes.size()));
  const int fim = std::min(inicio + selTamanhoVista_, static_cast<int>(antes.size()));
  textoVisto_ = novo;

  // A limit set on QLineEdit limits typing: Qt cut the text to it, but a limit never cuts what
  // the text already holds.
  if (QLineEdit::maxLength() != kSemLimiteQt) {
    const int limite = QLineEdit::maxLength();
    AdotarLimiteDaBase();
    if (!editado && novo == antes.left(limite)) {
      Restaurar(antes, inicio, fim - inicio);
      return;
    }
  }

  if (editado && isReadOnly()) {
    // No edit reaches a read-only control, whatever way it comes.
    Restaurar(antes, inicio, fim - inicio);
    return;
  }
  if (editado) {
    // Text inserted at the selection (QLineEdit::paste, QLineEdit::insert) is taken back and
    // given to the rules: the clipboard's text as a paste, any other as typed characters.
    const qsizetype resto = antes.size() - fim;
    if (novo.size() > inicio + resto && novo.startsWith(QStringView(antes).left(inicio)) &&
        novo.endsWith(QStringView(antes).mid(fim))) {
      const QString inserido = novo.mid(inicio, novo.size() - inicio - resto);
      Restaurar(antes, inicio, fim - inicio);
      if (inserido == QGuiApplication::clipboard()->text()) WMPaste();
      else DigitarTexto(inserido);
      return;
    }
    // Removals (delete, cut, undo) are the edit's own, as from its context menu.
    emit OnChange();
    return;
  }

  // A new text set on QLineEdit is a replacement of the text like any other: caret at 0, nothing
  // selected.
  {
    EscritaPropria propria(escrevendo_);
    setCursorPosition(0);
  }
  emit OnChange();
}
