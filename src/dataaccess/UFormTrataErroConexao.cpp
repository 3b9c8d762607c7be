#include "dataaccess/UFormTrataErroConexao.h"

#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

#include "platform/ui/Application.h"
#include "ui_UFormTrataErroConexao.h"

namespace dataaccess {

int TFormTrataErroConexao::IntervaloTimerMs = 1000;

TFormTrataErroConexao::TFormTrataErroConexao(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormTrataErroConexao>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormTrataErroConexao"));
  SetFixedClientSize(373, 121);
  DesenharImagem();
  ui_->BitBtnTentarNovamente->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ui_->BitBtnFecharSistema->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  ui_->BitBtnExibirDetalhes->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  connect(ui_->BitBtnTentarNovamente, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnTentarNovamenteClick);
  connect(ui_->BitBtnFecharSistema, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnFecharSistemaClick);
  connect(ui_->BitBtnExibirDetalhes, &QPushButton::clicked, this, &TFormTrataErroConexao::BitBtnExibirDetalhesClick);
  TimerReconectar_.setInterval(IntervaloTimerMs);
  connect(&TimerReconectar_, &QTimer::timeout, this, &TFormTrataErroConexao::TimerReconectarTimer);
  FormCreate();
}

TFormTrataErroConexao::~TFormTrataErroConexao() = default;

// The error picture is drawn, not scaled from a bitmap, so that it is sharp at any scale.
void TFormTrataErroConexao::DesenharImagem() {
  const QSize lado = ui_->Image1->size();
  const qreal densidade = devicePixelRatioF();
  QPixmap imagem(lado * densidade);
  imagem.setDevicePixelRatio(densidade);
  imagem.fill(Qt::transparent);
  QPainter p(&imagem);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal d = std::min(lado.width(), lado.height()) * 0.72;
  const QRectF circulo((lado.width() - d) / 2, (lado.height() - d) / 2, d, d);
  QRadialGradient fundo(circulo.center() - QPointF(d / 6, d / 6), d * 0.7);
  fundo.setColorAt(0, QColor(0xf0, 0x5a, 0x4f));
  fundo.setColorAt(1, QColor(0xc4, 0x14, 0x0c));
  p.setPen(QPen(QColor(0x8c, 0x0a, 0x05), 1));
  p.setBrush(fundo);
  p.drawEllipse(circulo);
  p.setPen(QPen(Qt::white, d * 0.12, Qt::SolidLine, Qt::RoundCap));
  const qreal m = d * 0.3;
  p.drawLine(circulo.topLeft() + QPointF(m, m), circulo.bottomRight() - QPointF(m, m));
  p.drawLine(circulo.topRight() + QPointF(-m, m), circulo.bottomLeft() + QPointF(m, -m));
  p.end();
  ui_->Image1->setPixmap(imagem);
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
