#include "dataaccess/UFormTrataErroConexao.h"

#include <QShowEvent>
#include <QStyle>

#include "platform/ui/Application.h"
#include "ui_UFormTrataErroConexao.h"

namespace dataaccess {

int TFormTrataErroConexao::IntervaloTimerMs = 1000;

TFormTrataErroConexao::TFormTrataErroConexao(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormTrataErroConexao>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormTrataErroConexao"));
  SetFixedClientSize(373, 121);
  // The picture fills its 55 by 55 place (the style may offer the icon only smaller).
  ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical)
                             .pixmap(55, 55)
                             .scaled(55, 55, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ui_->BitBtnTentarNovamente->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ui_->BitBtnFecharSistema->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  ui_->BitBtnExibirDetalhes->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  // Enter presses the button that has the focus, as on the system's home platform; the default
  // button "&Tentar Novamente" takes it from anywhere else.
  for (QPushButton* botao : {ui_->BitBtnTentarNovamente, ui_->BitBtnFecharSistema, ui_->BitBtnExibirDetalhes})
    botao->setAutoDefault(true);
  ui_->BitBtnTentarNovamente->setDefault(true);
  connect(ui_->BitBtnTentarNovamente, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnTentarNovamenteClick);
  connect(ui_->BitBtnFecharSistema, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnFecharSistemaClick);
  connect(ui_->BitBtnExibirDetalhes, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnExibirDetalhesClick);
  TimerReconectar_.setInterval(IntervaloTimerMs);
  connect(&TimerReconectar_, &QTimer::timeout, this, &TFormTrataErroConexao::TimerReconectarTimer);
  FormCreate();
}

TFormTrataErroConexao::~TFormTrataErroConexao() = default;

QPlainTextEdit* TFormTrataErroConexao::MemoErroMsg() const { return ui_->MemoErroMsg; }

int TFormTrataErroConexao::AlturaExterna() const { return height() + kAlturaDecoracao; }

void TFormTrataErroConexao::SetAlturaExterna(int height) { setFixedHeight(height - kAlturaDecoracao); }

void TFormTrataErroConexao::FormCreate() {
  AtualizaTempoEspera();
  SegundosDecorridos_ = 0;
  TimerReconectar_.start();
  TimerReconectarTimer();
}

void TFormTrataErroConexao::AtualizaTempoEspera() {
  ui_->LabelTempoEspera->setText(QStringLiteral("Reconexão automática em %1 segundo(s)")
                                     .arg(SegundosReconexao - SegundosDecorridos_, 2, 10, QLatin1Char('0')));
  // Repaint the label at once, also while a long operation holds the interface.
  ui::Application().ProcessMessages();
}

void TFormTrataErroConexao::TimerReconectarTimer() {
  ++SegundosDecorridos_;
  AtualizaTempoEspera();
  if (SegundosDecorridos_ == SegundosReconexao) BitBtnTentarNovamenteClick();
}

void TFormTrataErroConexao::showEvent(QShowEvent* event) {
  ui::TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFormTrataErroConexao::FormShow() { BitBtnExibirDetalhesClick(); }

void TFormTrataErroConexao::BitBtnExibirDetalhesClick() {
  SetAlturaExterna(AlturaExterna() > 155 ? 155 : 277);
}

void TFormTrataErroConexao::BitBtnTentarNovamenteClick() {
  Resposta_ = TRespostaErroConexao::Tentar;
  TimerReconectar_.stop();
  close();
}

void TFormTrataErroConexao::BitBtnFecharSistemaClick() {
  Resposta_ = TRespostaErroConexao::FecharSistema;
  TimerReconectar_.stop();
  close();
}

}  // namespace dataaccess
