#include "connection/UFormConfigConexao.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QShowEvent>

#include "connection/DMConexao.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"
#include "ui_UFormConfigConexao.h"

namespace connection {

TFormConfigConexao::TFormConfigConexao(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormConfigConexao>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormConfigConexao"));
  SetFixedClientSize(313, 117);
  SetKeyPreview(true);
  ADOQueryConexao = new catalog::TADOQuery(this);
  ADOQueryConexao->setObjectName(QStringLiteral("ADOQueryConexao"));
  connect(ui_->BitBtnConfirmar, &QPushButton::clicked, this, &TFormConfigConexao::BitBtnConfirmarClick);
  connect(ui_->BitBtnFechar, &QPushButton::clicked, this, &TFormConfigConexao::BitBtnFecharClick);
  FormCreate();
}

TFormConfigConexao::~TFormConfigConexao() = default;

QComboBox* TFormConfigConexao::ComboBoxConexao() const { return ui_->ComboBoxConexao; }
QPushButton* TFormConfigConexao::BitBtnConfirmar() const { return ui_->BitBtnConfirmar; }
QPushButton* TFormConfigConexao::BitBtnFechar() const { return ui_->BitBtnFechar; }

void TFormConfigConexao::FormCreate() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  if (QFileInfo::exists(CaminhoCatalogo())) {
    ADOQueryConexao->SetConnectionString(StringConexaoCatalogo());
  } else {
    ui::ShowError(QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!"));
    criacaoEncerrou_ = true;
    ui::Application().Terminate();
  }
}

void TFormConfigConexao::showEvent(QShowEvent* event) {
  ui::TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFormConfigConexao::FormShow() {
  ui_->ComboBoxConexao->clear();
  const QStringList nomes = ListarConexoes();
  ui_->ComboBoxConexao->addItems(nomes);
  ui_->ComboBoxConexao->setCurrentIndex(nomes.isEmpty() ? -1 : 0);
}

QStringList TFormConfigConexao::ListarConexoes() {
  QStringList lista;
  ADOQueryConexao->Close();
  ADOQueryConexao->SetSQL(QStringLiteral("Select * From Conexoes order By NomeConexao"));
  ADOQueryConexao->Open();
  for (ADOQueryConexao->First(); !ADOQueryConexao->Eof(); ADOQueryConexao->Next())
    lista << ADOQueryConexao->FieldByName(QStringLiteral("NomeConexao"))->AsString();
  ADOQueryConexao->Close();
  return lista;
}

void TFormConfigConexao::BitBtnConfirmarClick() {
  const QString nome = ui_->ComboBoxConexao->currentIndex() >= 0 ? ui_->ComboBoxConexao->currentText() : QString();
  ADOQueryConexao->Close();
  ADOQueryConexao->SetSQL(ComandoLocalizaConexao(nome).join(QStringLiteral("\r\n")));
  ADOQueryConexao->Open();
  if (ADOQueryConexao->IsEmpty()) {
    ui::ShowMessage(QStringLiteral("Erro ao ler a Conexão!"));
    return;
  }
  NomeConexaoSelecionada = nome;
  // The data module belongs to the application object and lives until the system ends.
  delete DMConexaoRegra;
  DMConexaoRegra = new TDMConexaoRegra(qApp);
  SetModalResult(DMConexaoRegra->Conectado() ? ui::mrOk : ui::mrCancel);
}

void TFormConfigConexao::BitBtnFecharClick() { SetModalResult(ui::mrCancel); }

void TFormConfigConexao::reject() { BitBtnFecharClick(); }

void TFormConfigConexao::FormKeyPress(QWidget*, QChar& key) {
  if (key.unicode() == 13) {
    key = QChar();
    SelectNext(true);
  }
}

}  // namespace connection
