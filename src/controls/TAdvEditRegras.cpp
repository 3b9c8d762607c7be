// TAdvEdit: the key-down rule and the character rule of each kind. "The caret" below is the
// selection start, as the rules were written against it; the literal separators "/", "," and "."
// belong to the masks, not to the locale.
#include "controls/TAdvEditP.h"

namespace {

constexpr int kTeclaC = 'C';
constexpr int kTeclaV = 'V';
constexpr int kTeclaX = 'X';
constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;

bool EhDigito(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool EhMaiuscula(QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }
bool EhMinuscula(QChar c) { return c.unicode() >= u'a' && c.unicode() <= u'z'; }
bool EhLetra(QChar c) { return EhMaiuscula(c) || EhMinuscula(c); }
// The separators that fixed patterns keep in place.
bool EhSeparadorFixo(QChar c) { return c == u'/' || c == u'.' || c == u'-'; }

}  // namespace

// --- Key-down rule.

void TAdvEdit::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (isReadOnly()) key = 0;
  if (shift == Qt::ControlModifier) TeclaAtalho(key);
  if (key == vkF2 && tratamento_ == Data) {
    key = 0;
    AbrirCalculadoraData();
    return;
  }
  // The entity code's letter is removed only by Backspace when it stands alone.
  if (tratamento_ == CodigoEntidade) {
    if (key == vkDelete && SelStart() == 0 && SelLength() <= 1) key = 0;
    if (key == vkBack && SelStart() == 1) key = 0;
  }
  if (EhTratamentoValor(tratamento_) && !isReadOnly() && RegraTeclaValor(key)) return;
  if (EhPadraoFixo(tratamento_) && !isReadOnly() && (key == vkDelete || key == vkBack) && RegraTeclaPadraoFixo(key))
    return;
  emit OnKeyDown(key, shift);
}

void TAdvEdit::TeclaAtalho(int& key) {
  if (key == kTeclaC) {
    if (!TemCaractereSenha()) ColocarNaAreaTransferencia(selectedText());
    key = 0;
  } else if (key == kTeclaX) {
    if (!TemCaractereSenha()) {
      if (tratamento_ == Geral) {
        ColocarNaAreaTransferencia(selectedText());
        SetSelText(QString());
      } else {
        ColocarNaAreaTransferencia(text());
        advLimpar();
      }
    }
    key = 0;
  } else if (key == kTeclaV && tratamento_ != Geral) {
    WMPaste();
    key = 0;
    // A shortcut paste never brings a sign into a kind that has none.
    if (tratamento_ == Numero || tratamento_ == Valor) {
      QString texto = text();
      const qsizetype sinal = texto.indexOf(QLatin1Char('-'));
      if (sinal >= 0) setText(texto.remove(sinal, 1));
    }
  }
}

bool TAdvEdit::RegraTeclaValor(int& key) {
  const QString texto = text();
  const int inicio = SelStart();
  if (key == vkDelete) {
    if (inicio >= texto.size()) return true;
    if (SelLength() >= 2) {
      SetSelText(QString());
      key = 0;
      advFormatar();
      return true;
    }
    if (texto[inicio] == u',') {
      key = vkRight;
      return true;
    }
    // The default Delete then removes exactly this character.
    SetSelStart(inicio);
    SetSelLength(1);
    return false;
  }
  if (key == vkBack) {
    if (inicio == 0 || texto[inicio - 1] == u',') {
      key = vkLeft;
      return true;
    }
    // The Backspace character that follows removes exactly this character.
    SetSelStart(inicio - 1);
    SetSelLength(1);
  }
  return false;
}

bool TAdvEdit::RegraTeclaPadraoFixo(int& key) {
  QString texto = text();
  const int inicio = SelStart();
  const int tamanho = SelLength();
  if (tamanho >= 2) {
    for (int i = inicio; i < inicio + tamanho; ++i)
      if (!EhSeparadorFixo(texto[i])) texto[i] = FPreenchimento;
    setText(texto);
    key = 0;
    return true;
  }
  if (key == vkDelete) {
    if (inicio >= texto.size()) return true;
    if (EhSeparadorFixo(texto[inicio])) {
      key = vkRight;
      return true;
    }
    texto[inicio] = FPreenchimento;
    setText(texto);
    SetSelStart(inicio + 1);
    SetSelLength(1);
    key = 0;
    return true;
  }
  if (inicio == 0 || EhSeparadorFixo(texto[inicio - 1])) {
    key = vkLeft;
    return true;
  }
  // The Backspace character that follows is refused by the character rule.
  texto[inicio - 1] = FPreenchimento;
  setText(texto);
  SetSelStart(inicio - 1);
  return true;
}

// --- Character rule.

void TAdvEdit::KeyPress(QChar& key) {
  if (isReadOnly()) key = QChar();
  if (EhTratamentoValor(tratamento_) && key == u'.') key = QLatin1Char(',');
  if (tratamento_ == Valor && RegraCaractereValor(key)) return;
  if (tratamento_ == ValorSinal && RegraCaractereValorSinal(key)) return;
  if ((tratamento_ == Numero || tratamento_ == CodigoBanco) && key != kBackspace && key != kEnter && !EhDigito(key))
    key = QChar();
  if (tratamento_ == CodigoEntidade) RegraCaractereCodigoEntidade(key);
  if (EhTratamentoValor(tratamento_) && !mask_.isEmpty() && key != kBackspace && key != kEnter && key != u',' &&
      key != u'.') {
    RegraLimiteDigitos(key);
    return;
  }
  if (EhPadraoFixo(tratamento_) && !isReadOnly() && RegraCaracterePadraoFixo(key)) return;
  emit OnKeyPress(key);
}

bool TAdvEdit::RegraCaractereValor(QChar& key) {
  if (key != kBackspace && key != kEnter && key != u',' && !EhDigito(key)) key = QChar();
  if (key != u',') return false;
  const QString texto = text();
  // A comma over the whole text (or into an empty one) starts the decimals of zero.
  if (SelStart() == 0 && SelLength() == texto.size()) {
    setText(QStringLiteral("0,"));
    SetSelStart(2);
    key = QChar();
    return true;
  }
  const qsizetype virgula = texto.indexOf(QLatin1Char(','));
  if (virgula >= 0) {
    SetSelStart(static_cast<int>(virgula) + 1);
    key = QChar();
  }
  return false;
}

bool TAdvEdit::RegraCaractereValorSinal(QChar& key) {
  if (key != kBackspace && key != kEnter && key != u',' && key != u'-' && !EhDigito(key)) key = QChar();
  const QString texto = text();
  if (key == u'-') {
    if (!texto.startsWith(QLatin1Char('-'))) {
      const int inicio = SelStart();
      setText(QLatin1Char('-') + texto);
      SetSelStart(inicio + 1);
      SetSelLength(static_cast<int>(text().size()) - (inicio + 1));
    } else {
      SetSelStart(1);
      SetSelLength(static_cast<int>(texto.size()) - 1);
    }
    key = QChar();
    return true;
  }
  if (key == u',') {
    // As in Valor, a comma over the whole number starts the decimals of zero; over everything
    // after the sign it keeps the sign ("-" then "," gives "-0,").
    if (SelStart() == 0 && SelLength() == texto.size()) {
      setText(QStringLiteral("0,"));
      SetSelStart(2);
      key = QChar();
      return true;
    }
    if (texto.startsWith(QLatin1Char('-')) && SelStart() == 1 && SelLength() == texto.size() - 1) {
      setText(QStringLiteral("-0,"));
      SetSelStart(3);
      key = QChar();
      return true;
    }
    if (texto.contains(QLatin1Char(','))) key = QChar();
  }
  return false;
}

void TAdvEdit::RegraCaractereCodigoEntidade(QChar& key) {
  if (key != kBackspace && key != kEnter && !EhDigito(key) && !EhLetra(key)) {
    key = QChar();
    return;
  }
  if (EhMinuscula(key)) key = QChar(key.unicode() - u'a' + u'A');
  const QString texto = text();
  if (texto.isEmpty() && !EhLetra(key)) key = QChar();
  if (key == kBackspace && SelStart() == 1 && texto.size() != 1) key = QChar();
  if (key == kEnter) return;
  if (EhLetra(key) && !texto.isEmpty()) {
    // A letter typed anywhere replaces the code's letter.
    setText(advAplicarMascara(key + texto.mid(1)));
    SetSelStart(1);
    SetSelLength(6);
    key = QChar();
  }
  if (EhDigito(key)) {
    if (SelStart() == 0) SetSelStart(static_cast<int>(texto.size()));
    if (!EhMaiuscula(texto[0])) key = QChar();
  }
}

void TAdvEdit::RegraLimiteDigitos(QChar& key) {
  const qsizetype ponto = mask_.indexOf(QLatin1Char('.'));
  const QString parteInteira = ponto < 0 ? mask_ : mask_.left(ponto);
  const qsizetype posicoesInteiras = parteInteira.count(QLatin1Char('#')) + parteInteira.count(QLatin1Char('0'));
  const qsizetype posicoesDecimais = ponto < 0 ? 0 : mask_.size() - ponto - 1;

  const QString texto = text();
  qsizetype inteiras = 0, decimais = 0, virgula = -1;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    if (virgula >= 0) ++decimais;
    else if (texto[i] == u',') virgula = i;
    else if (EhDigito(texto[i])) ++inteiras;
  }
  if (SelLength() > 0) return;
  if (virgula < 0 || SelStart() <= virgula) {
    if (inteiras >= posicoesInteiras) key = QChar();
  } else if (decimais >= posicoesDecimais) {
    key = QChar();
  }
}

bool TAdvEdit::RegraCaracterePadraoFixo(QChar& key) {
  const bool data = EhTratamentoData(tratamento_);
  const QChar separador = data ? QLatin1Char('/') : tratamento_ == CodigoGrupo ? QLatin1Char('.') : QLatin1Char('-');
  if (key != kEnter && !EhDigito(key)) key = QChar();
  if (!EhDigito(key)) return false;

  QString texto = text();
  const int inicio = SelStart();
  if (data ? inicio >= texto.size() : SelLength() == 0 && inicio >= mask_.size()) {
    key = QChar();
    return true;
  }
  if (inicio < texto.size() && texto[inicio] == separador) {
    key = QChar();
    return true;
  }
  // Typed in place: the digit takes the position after the caret and the caret jumps separators.
  texto = texto.left(inicio) + key + texto.mid(inicio + 1);
  setText(texto);
  int posicao = inicio + 1;
  if (posicao < texto.size() && texto[posicao] == separador) ++posicao;
  SetSelStart(posicao);
  if (data) SetSelLength(1);
  key = QChar();
  return false;
}
