// TFormAdvVencimento and the exchange between a Data field and the calculator it opens.
#include "controls/advVencimento.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "controls/TAdvEditP.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Ui.h"

namespace {

enum Unidade { Dias = 0, Semanas = 1, Meses = 2, Anos = 3 };

// Any step beyond this many months leaves the years 1..9999 whatever the start date.
constexpr int64_t kMesesAlemDoCalendario = 12 * 10000;

int MesesLimitados(int64_t meses) {
  return static_cast<int>(std::clamp(meses, -kMesesAlemDoCalendario, kMesesAlemDoCalendario));
}

}  // namespace

TFormAdvVencimento::TFormAdvVencimento(QWidget* parent) : ui::TForm(parent) {
  setupUi(this);
  SetFixedClientSize(377, 205);
  SetKeyPreview(true);

  // The title strip of the calculator: white bold text on the colour of an active title bar.
  QPalette titulo = Label4->palette();
  titulo.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
  titulo.setColor(QPalette::WindowText, Qt::white);
  Label4->setPalette(titulo);

  QPalette vencimento = EditDataVencimento->palette();
  vencimento.setColor(QPalette::Base, palette().color(QPalette::Button));
  EditDataVencimento->setPalette(vencimento);

  BitBtnConfirmar->setIcon(ui::PictureIcon(ui::TPicture::Confirm));
  BitBtnCancelar->setIcon(ui::PictureIcon(ui::TPicture::Close));

  connect(BitBtnConfirmar, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(BitBtnCancelar, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
  connect(EditDataInicial, &TAdvEdit::OnChange, this, &TFormAdvVencimento::EditDataInicialChange);
  connect(EditDias, &TAdvEdit::OnChange, this, &TFormAdvVencimento::EditDataInicialChange);
  // Queued: a conversion error of the recalculation then leaves through the event dispatch
  // instead of unwinding through the combo box's and the calendar's own code.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormAdvVencimento::EditDataInicialChange,
          Qt::QueuedConnection);
  connect(MonthCalendar, &QCalendarWidget::clicked, this, &TFormAdvVencimento::MonthCalendarClick, Qt::QueuedConnection);
}

TFormAdvVencimento::~TFormAdvVencimento() = default;

void TFormAdvVencimento::showEvent(QShowEvent* event) {
  ui::TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFormAdvVencimento::FormShow() {
  sysutils::TDateTime inicio = 0;
  if (sysutils::TryStrToDate(EditDataInicial->text(), inicio)) MonthCalendar->setSelectedDate(sysutils::ToQDate(inicio));
  {
    const QSignalBlocker bloqueio(ComboBox1);
    ComboBox1->setCurrentIndex(Dias);
  }
  EditDataInicial->setFocus(Qt::OtherFocusReason);
}

void TFormAdvVencimento::FormKeyPress(QWidget*, QChar& key) {
  // Enter and Escape only move the focus: neither confirms nor closes the calculator.
  if (key.unicode() == 13) {
    key = QChar();
    SelectNext(true);
  } else if (key.unicode() == 27) {
    key = QChar();
    SelectNext(false);
  }
}

bool TFormAdvVencimento::eventFilter(QObject* watched, QEvent* event) {
  // The window's general rule lets a focused button take Enter before the key preview; here the
  // calculator's own rule comes first: Enter only moves the focus, so it never confirms, not even
  // from "Confirmar".
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    QChar key = ui::CharOfKeyEvent(static_cast<QKeyEvent*>(event));
    if (key.unicode() == 13) {
      FormKeyPress(static_cast<QWidget*>(watched), key);
      return key.isNull();
    }
  }
  return ui::TForm::eventFilter(watched, event);
}

void TFormAdvVencimento::MonthCalendarClick() {
  EditDataInicial->advSetData(sysutils::FromQDate(MonthCalendar->selectedDate()));
}

void TFormAdvVencimento::EditDataInicialChange() {
  if (!EditDataInicial->advDataValida()) return;
  const sysutils::TDateTime inicio = EditDataInicial->advGetData();
  const int64_t quantidade = EditDias->advGetInteiro();
  sysutils::TDateTime calculada = 0;
  switch (ComboBox1->currentIndex()) {
    case Dias:
      calculada = inicio + static_cast<double>(quantidade);
      break;
    case Semanas:
      calculada = inicio + 7.0 * static_cast<double>(quantidade);
      break;
    case Meses:
      calculada = sysutils::IncMonth(inicio, MesesLimitados(quantidade));
      break;
    case Anos:
      calculada = sysutils::IncMonth(inicio, MesesLimitados(12 * quantidade));
      break;
    default:
      return;
  }
  EditDataVencimento->advSetData(calculada);
}

// --- The exchange of a Data field with the calculator it opens (F2).

void TAdvEdit::AbrirCalculadoraData() {
  const QPointer<TAdvEdit> campo(this);
  const QPointer<TFormAdvVencimento> calculadora = new TFormAdvVencimento(this);
  const auto liberar = qScopeGuard([&calculadora] { delete calculadora.data(); });

  calculadora->EditDataInicial->advSetData(advDataValida() ? advGetData() : sysutils::Now());
  calculadora->EditDataVencimento->advSetData(calculadora->EditDataInicial->advGetData());
  const int resultado = calculadora->ShowModal();
  if (!campo || !calculadora) return;
  if (resultado == ui::mrOk && calculadora->EditDataVencimento->advDataValida())
    advSetData(calculadora->EditDataVencimento->advGetData());
}
