#include "rules/ConsultaRegraFormulario.h"

#include <QShowEvent>

#include "dataaccess/UClassDataAccess.h"
#include "platform/dataset/DBGrids.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/Ui.h"
#include "rules/URegraSQL.h"
#include "ui_ConsultaRegraFormulario.h"

namespace rules {

using driver::TFieldType;

TFormConsultaRegraFormulario::TFormConsultaRegraFormulario(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormConsultaRegraFormulario>()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormConsultaRegraFormulario"));
  SetFixedClientSize(698, 216);
  // Kept above the other windows of the system while open.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  SetKeyPreview(true);
  CDSConsulta = new dataset::TClientDataSet(this);
  CDSConsulta->setObjectName(QStringLiteral("CDSConsulta"));
  DataSourceConsulta = new dataset::TDataSource(this);
  DataSourceConsulta->setObjectName(QStringLiteral("DataSourceConsulta"));
  DataSourceConsulta->SetDataSet(CDSConsulta);
  dataset::TDBGrid* grid = ui_->DBGridConsulta;
  grid->AddColumn(QStringLiteral("CodRegra"), QStringLiteral("Cód. Regra"), 67);
  grid->AddColumn(QStringLiteral("Programa"), QStringLiteral("Programa"), 92);
  grid->AddColumn(QStringLiteral("NomeRegra"), QStringLiteral("Nome Regra"), 114);
  grid->AddColumn(QStringLiteral("Observacoes"), QStringLiteral("Observação"), 229);
  grid->AddColumn(QStringLiteral("MensagemValidacao"), QStringLiteral("Mensagem"), 186);
  grid->SetDataSource(DataSourceConsulta);
  connect(grid, &dataset::TDBGrid::DblClick, this, &TFormConsultaRegraFormulario::DBGridConsultaDblClick);
  connect(ui_->BitBtnVerPedido, &QPushButton::clicked, this, &TFormConsultaRegraFormulario::BitBtnVerPedidoClick);
  connect(ui_->BitBtnFechar, &QPushButton::clicked, this, &TFormConsultaRegraFormulario::BitBtnFecharClick);
}

TFormConsultaRegraFormulario::~TFormConsultaRegraFormulario() {
  if (CDSComando) dataaccess::LiberaClientDataSet(CDSComando, -1);
}

dataset::TDBGrid* TFormConsultaRegraFormulario::DBGridConsulta() const { return ui_->DBGridConsulta; }

void TFormConsultaRegraFormulario::showEvent(QShowEvent* event) {
  ui::TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFormConsultaRegraFormulario::FormShow() {
  CriarCamposConsulta();
  if (!CDSComando) CDSComando = dataaccess::CriaClientDataSet(this, -1);
  CarregarConsulta();
  ui_->DBGridConsulta->setFocus();
}

void TFormConsultaRegraFormulario::CriarCamposConsulta() {
  CDSConsulta->Close();
  CDSConsulta->FieldDefs().Clear();
  CDSConsulta->FieldDefs().Add(QStringLiteral("CodRegra"), TFieldType::ftInteger);
  CDSConsulta->FieldDefs().Add(QStringLiteral("Programa"), TFieldType::ftString, 100);
  CDSConsulta->FieldDefs().Add(QStringLiteral("NomeRegra"), TFieldType::ftString, 200);
  CDSConsulta->FieldDefs().Add(QStringLiteral("Observacoes"), TFieldType::ftString, 200);
  CDSConsulta->FieldDefs().Add(QStringLiteral("MensagemValidacao"), TFieldType::ftString, 200);
  CDSConsulta->CreateDataSet();
}

void TFormConsultaRegraFormulario::CarregarConsulta() {
  const QStringList lista = sql::ConsultarRegras();
  CDSComando->Close();
  CDSComando->SetCommandText(sql::TextoDe(lista));
  CDSComando->Open();
  CDSConsulta->SetData(*CDSComando);
}

void TFormConsultaRegraFormulario::EscolherRegraAtual() {
  CodRegraSelecionada = CDSConsulta->Active() && !CDSConsulta->IsEmpty()
                            ? CDSConsulta->FieldByName(QStringLiteral("CodRegra"))->AsInteger()
                            : 0;
  SetModalResult(ui::mrOk);
}

void TFormConsultaRegraFormulario::DBGridConsultaDblClick() { EscolherRegraAtual(); }

void TFormConsultaRegraFormulario::BitBtnVerPedidoClick() { EscolherRegraAtual(); }

void TFormConsultaRegraFormulario::BitBtnFecharClick() { close(); }

void TFormConsultaRegraFormulario::done(int result) {
  FormClose();
  ui::TForm::done(result);
}

void TFormConsultaRegraFormulario::FormClose() {
  if (CDSConsulta->Active()) CDSConsulta->EmptyDataSet();
}

void TFormConsultaRegraFormulario::FormKeyPress(QWidget* target, QChar& key) {
  if (key.unicode() == 13 && target == ui_->DBGridConsulta) {
    key = QChar();
    SelectNext(true);
  }
}

}  // namespace rules
