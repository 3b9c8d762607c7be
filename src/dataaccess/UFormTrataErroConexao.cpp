#include "dataaccess/UFormTrataErroConexao.h"

#include <QShowEvent>

#include "platform/ui/Application.h"
#include "platform/ui/Pictures.h"
#include "ui_UFormTrataErroConexao.h"

namespace dataaccess {

int TFormTrataErroConexao::IntervaloTimerMs = 1000;

TFormTrataErroConexao::TFormTrataErroConexao(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormTrataErroConexao>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormTrataErroConexao"));
  SetFixedClientSize(373, 121);
  DesenharImagem();
  ui_->BitBtnTentarNovamente->setIcon(ui::PictureIcon(ui::TPicture::Retry));
  ui_->BitBtnFecharSistema->setIcon(ui::PictureIcon(ui::TPicture::Close));
  ui_->BitBtnExibirDetalhes->setIcon(ui::PictureIcon(ui::TPicture::Details));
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

// The picture is drawn for the pixel density of the screen, so that it is sharp at any scale.
void TFormTrataErroConexao::DesenharImagem() {
  ui_->Image1->setPixmap(ui::PicturePixmap(ui::TPicture::Error, ui_->Image1->size(), devicePixelRatioF(), 0.72));
}

QPlainTextEdit* TFormTrataErroConexao::MemoErroMsg() const { return ui_->MemoErroMsg; }

// Heights are those of the window as drawn; a window that had to grow for its texts is as much
// taller in both states.
int TFormTrataErroConexao::AlturaExterna() const { return height() - ClientGrowth().height() + kAlturaDecoracao; }

void TFormTrataErroConexao::SetAlturaExterna(int height) {
  setFixedHeight(height - kAlturaDecoracao + ClientGrowth().height());
  // The detail panel lies below the short window: hidden then, so that Tab cannot reach it.
  ui_->Panel1->setVisible(ui_->Panel1->y() < this->height());
}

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
  if (!event->spontaneous()) {
    DesenharImagem();  // for the pixel density of the screen the dialog opens on
    FormShow();
  }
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
