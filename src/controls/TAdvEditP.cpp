// TAdvEdit: text and selection as the rules see them, the kind and mask changes, the value
// operations, and the enter, exit and click behaviours.
#include "controls/TAdvEditP.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Ui.h"

using sysutils::TDateTime;

namespace {

const QString kDicaData = QStringLiteral("Tecle F2 para calendario e calcular data");
const QString kMascaraData = QStringLiteral("##/##/####");

}  // namespace

TAdvEdit::TAdvEdit(QWidget* parent) : QLineEdit(parent) {
  // Dropped text would reach the text past the rules of the kind.
  setAcceptDrops(false);
  VigiarEscritas();
}

TAdvEdit::~TAdvEdit() = default;

int TAdvEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TAdvEdit::SelLength() const { return selectionLength(); }

void TAdvEdit::SetSelStart(int position) {
  setCursorPosition(std::clamp(position, 0, static_cast<int>(text().size())));
}

void TAdvEdit::SetSelLength(int length) {
  const int inicio = SelStart();
  const int disponivel = static_cast<int>(text().size()) - inicio;
  if (length <= 0 || disponivel <= 0) {
    setCursorPosition(inicio);
    return;
  }
  setSelection(inicio, std::min(length, disponivel));
}

void TAdvEdit::SetSelText(const QString& novo) {
  EscreverComo([&] { QLineEdit::insert(novo); });
}

// --- Properties.

void TAdvEdit::setAdvTratamento(TipoTratamento novo) {
  if (novo == tratamento_) return;
  AdotarLimiteDaBase();
  // A kind that never had a length of its own (-1) hands the current one to the new kind.
  if (FTamanhoPorTratamento[tratamento_] < 0) FTamanhoPorTratamento[novo] = maxLength_;
  FTamanhoPorTratamento[tratamento_] = maxLength_;
  setMaxLength(FTamanhoPorTratamento[novo]);
  tratamento_ = novo;
  setToolTip(QString());

  switch (novo) {
    case Geral:
      mask_ = QStringLiteral("%s");
      valorPadrao_.clear();
      break;
    case Data:
      mask_ = kMascaraData;
      FPreenchimento = QLatin1Char(' ');
      valorPadrao_ = PadraoEmBranco();
      setToolTip(kDicaData);
      validaData_ = true;
      break;
    case Numero:
      mask_ = QStringLiteral("%d");
      valorPadrao_ = QStringLiteral("0");
      break;
    case Valor:
    case ValorSinal:
      mask_ = QStringLiteral("##,###,##0.00");
      valorPadrao_ = QStringLiteral("0");
      break;
    case CodigoEntidade:
      mask_ = QStringLiteral("%s");
      valorPadrao_.clear();
      setMaxLength(7);
      break;
    case CodigoGrupo:
      mask_ = QStringLiteral("#.###.##.##");
      FPreenchimento = QLatin1Char('0');
      valorPadrao_ = PadraoEmBranco();
      break;
    case CEP:
      mask_ = QStringLiteral("#####-###");
      FPreenchimento = QLatin1Char(' ');
      valorPadrao_ = PadraoEmBranco();
      break;
    case DiaMes:
      mask_ = QStringLiteral("##/##");
      FPreenchimento = QLatin1Char(' ');
      valorPadrao_ = PadraoEmBranco();
      validaData_ = true;
      break;
    case MesAno:
      mask_ = QStringLiteral("##/####");
      FPreenchimento = QLatin1Char(' ');
      valorPadrao_ = PadraoEmBranco();
      validaData_ = true;
      break;
    case CodigoBanco:
      FPreenchimento = QLatin1Char('0');
      valorPadrao_ = PadraoEmBranco();
      break;
  }
  setText(valorPadrao_);
  advFormatar();
}

void TAdvEdit::setAdvMask(const QString& mask) {
  // The entity code's pattern is fixed by its kind.
  if (tratamento_ == CodigoEntidade || mask == mask_) return;
  mask_ = mask;
  advFormatar();
}

QString TAdvEdit::PadraoEmBranco() const {
  QString padrao = mask_;
  padrao.replace(QLatin1Char('#'), FPreenchimento);
  return padrao;
}

// --- Value operations.

void TAdvEdit::advLimpar() {
  if (EhTratamentoData(tratamento_)) setText(QString());
  else setText(valorPadrao_);
  advFormatar();
}

TDateTime TAdvEdit::advGetData() const { return sysutils::StrToDate(text()); }

void TAdvEdit::advSetData(TDateTime data) {
  switch (tratamento_) {
    case Data:
      setText(sysutils::FormatDate(QStringLiteral("dd/mm/yyyy"), data));
      break;
    case DiaMes:
      setText(sysutils::FormatDate(QStringLiteral("dd/mm"), data));
      break;
    case MesAno:
      setText(sysutils::FormatDate(QStringLiteral("mm/yyyy"), data));
      break;
    default:
      setText(QString());
      break;
  }
  advFormatar();
}

void TAdvEdit::advSetInteiro(int32_t valor) {
  setText(sysutils::IntToStr(valor));
  advFormatar();
}

int32_t TAdvEdit::advGetInteiro() {
  const QString texto = text();
  if (texto.isEmpty()) return 0;
  switch (tratamento_) {
    case Numero:
      return sysutils::StrToInt(texto);
    case Valor:
    case ValorSinal: {
      const double inteiro = std::trunc(advGetValor());
      // A value outside the integer range has no integer reading; it is refused rather than
      // wrapped around into a different number.
      if (inteiro < std::numeric_limits<int32_t>::min() || inteiro > std::numeric_limits<int32_t>::max())
        throw sysutils::EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text()));
      return static_cast<int32_t>(inteiro);
    }
    case CodigoGrupo:
    case CodigoBanco:
      return sysutils::StrToInt(advRemoveCaractere(QLatin1Char('.'), texto));
    case CEP:
      return sysutils::StrToInt(advRemoveCaractere(QLatin1Char('-'), texto));
    default:
      return 0;
  }
}

void TAdvEdit::advSetValor(double valor) {
  setText(sysutils::FloatToStr(valor));
  advFormatar();
}

double TAdvEdit::advGetValor() {
  if ((tratamento_ != Numero && !EhTratamentoValor(tratamento_)) || text().isEmpty()) return 0;
  advFormatar();
  return sysutils::StrToFloat(advRemoveCaractere(sysutils::FormatSettings().ThousandSeparator, text()));
}

QString TAdvEdit::advRemoveCaractere(QChar caractere, const QString& texto) {
  QString resultado = texto;
  resultado.remove(caractere);
  return resultado;
}

// --- Enter, exit and click.

void TAdvEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Coming back from a popup or from another window is no new entry.
  if (dentro_ || event->reason() == Qt::PopupFocusReason) return;
  dentro_ = true;
  if (event->reason() != Qt::MouseFocusReason) selectAll();
  DoEnter();
}

void TAdvEdit::DoEnter() {
  if (tratamento_ == CodigoEntidade && !text().isEmpty()) {
    SetSelStart(1);
    SetSelLength(6);
  }
  emit OnEnter();
}

void TAdvEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup (the context menu) or another window (a dialog, another program) taking the focus
  // leaves the control entered.
  const Qt::FocusReason motivo = event->reason();
  if (!dentro_ || motivo == Qt::PopupFocusReason || motivo == Qt::ActiveWindowFocusReason) return;
  dentro_ = false;
  DoExit();
}

void TAdvEdit::DoExit() {
  advFormatar();
  // A single character left unpadded (no upper-case letter) is no entity code.
  if (tratamento_ == CodigoEntidade && text().size() <= 1) setText(QString());
  if (validaData_ && EhTratamentoData(tratamento_) && text() != PadraoEmBranco() && !advDataValida()) {
    if (tratamento_ == Data && mask_.size() < kMascaraData.size()) {
      mask_ = kMascaraData;
      valorPadrao_ = PadraoEmBranco();
    }
    // The focus comes back before the box is shown: the control the user was going to never
    // sees an entry of its own when the box hands the window its focus again.
    setFocus(Qt::OtherFocusReason);
    ui::ShowMessage(QStringLiteral("Data Inválida"), window());
  }
  emit OnExit();
}

void TAdvEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button's selection paste would bypass WMPaste.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TAdvEdit::Click() {
  if (tratamento_ == CodigoEntidade && !text().isEmpty()) {
    SetSelStart(1);
    SetSelLength(6);
  } else if (EhTratamentoData(tratamento_)) {
    // The segment under the caret: day, month or year of dd/mm/yyyy.
    const int posicao = SelStart();
    if (posicao <= 1) {
      SetSelStart(0);
      SetSelLength(2);
    } else if (posicao <= 5) {
      SetSelStart(3);
      SetSelLength(2);
    } else {
      SetSelStart(6);
      SetSelLength(4);
    }
  }
  emit OnClick();
}
