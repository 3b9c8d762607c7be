#include "rules/CadastroRegraFormulario.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

#include "connection/DMConexao.h"
#include "connection/UFormConfigConexao.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UClassDataAccess.h"
#include "dataaccess/UUnidadeTrabalho.h"
#include "platform/dataset/DBGrids.h"
#include "platform/dataset/DataSource.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Ui.h"
#include "rules/ConsultaRegraFormulario.h"
#include "rules/URegra.h"
#include "rules/URegraFormulario.h"
#include "rules/URegraSQL.h"
#include "ui_CadastroRegraFormulario.h"

namespace rules {

namespace {
const QString kTituloValidacao = QStringLiteral("Validação");
}

TFormCadastroRegraFormulario::TFormCadastroRegraFormulario(QWidget* owner)
    : ui::TForm(owner), ui_(std::make_unique<Ui::TFormCadastroRegraFormulario>()) {
  // The connection chooser is the first window a user sees and needs nothing of this one: it is
  // asked before this window's controls are built, so that it is on the screen sooner.
  const bool escolhida = FormCreate();
  MontarControles();
  if (escolhida) Conectar();
}

void TFormCadastroRegraFormulario::MontarControles() {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FormCadastroRegraFormulario"));
  SetFixedClientSize(594, 607);
  SetKeyPreview(true);
  ui_->BitBtnConsulta->setIcon(ui::PictureIcon(ui::TPicture::Search));
  ui_->BitBtnIncluirParametro->setIcon(ui::PictureIcon(ui::TPicture::Confirm));
  ui_->BitBtnExcluirParametro->setIcon(ui::PictureIcon(ui::TPicture::Remove));
  ui_->BitBtnExportar->setIcon(ui::PictureIcon(ui::TPicture::Save));
  ui_->BitBtnImportar->setIcon(ui::PictureIcon(ui::TPicture::Open));
  ui_->ComboBoxTipoParametro->setCurrentIndex(-1);

  CDSParametro = new dataset::TClientDataSet(this);
  CDSParametro->setObjectName(QStringLiteral("CDSParametro"));
  DSParametro = new dataset::TDataSource(this);
  DSParametro->setObjectName(QStringLiteral("DSParametro"));
  DSParametro->SetDataSet(CDSParametro);
  dataset::TDBGrid* grid = ui_->DBGridParametros;
  grid->AddColumn(QStringLiteral("NomeParametro"), QStringLiteral("Nome Parâmetro"), 140);
  grid->AddColumn(QStringLiteral("TipoParametro"), QStringLiteral("Tipo Parâmetro"), 100);
  grid->AddColumn(QStringLiteral("NomeObjeto"), QStringLiteral("Nome Objeto"), 200);
  grid->AddColumn(QStringLiteral("FlagRetornaValor"), QStringLiteral("Retorna Valor"), 90);
  grid->SetDataSource(DSParametro);

  connect(ui_->EditCodRegra, &TAdvEdit::OnExit, this, &TFormCadastroRegraFormulario::EditCodRegraExit);
  connect(ui_->BitBtnConsulta, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnConsultaClick);
  connect(ui_->BitBtnNovo, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnNovoClick);
  connect(ui_->BitBtnGravar, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnGravarClick);
  connect(ui_->BitBtnExcluir, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnExcluirClick);
  connect(ui_->BitBtnCancelar, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnCancelarClick);
  connect(ui_->BitBtnFechar, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnFecharClick);
  connect(ui_->BitBtnIncluirParametro, &QPushButton::clicked, this,
          &TFormCadastroRegraFormulario::BitBtnIncluirParametroClick);
  connect(ui_->BitBtnExcluirParametro, &QPushButton::clicked, this,
          &TFormCadastroRegraFormulario::BitBtnExcluirParametroClick);
  connect(grid, &dataset::TDBGrid::DblClick, this, &TFormCadastroRegraFormulario::DBGridParametrosDblClick);
  connect(ui_->BitBtnExportar, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnExportarClick);
  connect(ui_->BitBtnImportar, &QPushButton::clicked, this, &TFormCadastroRegraFormulario::BitBtnImportarClick);
  // A selection made with the mouse arrives as a click, one made with the arrow keys as a change
  // of the current row while no mouse button is down. Reaching the list with Tab or Enter also
  // makes its first item current, but without selecting it: that is no choice of the user.
  connect(ui_->ListBoxCampos, &QListWidget::itemClicked, this, [this] { ListBoxCamposClick(); });
  connect(ui_->ListBoxCampos, &QListWidget::currentRowChanged, this, [this](int row) {
    QListWidgetItem* item = ui_->ListBoxCampos->item(row);
    if (item && item->isSelected() && QGuiApplication::mouseButtons() == Qt::NoButton &&
        ui_->ListBoxCampos->hasFocus())
      ListBoxCamposClick();
  });
  InstalarVerificacaoComando();
}

TFormCadastroRegraFormulario::~TFormCadastroRegraFormulario() {
  dataaccess::LiberaClientDataSet(CDSComando, -1);
  dataaccess::LiberaClientDataSet(CDSRegraCab, -1);
}

TAdvEdit* TFormCadastroRegraFormulario::EditCodRegra() const { return ui_->EditCodRegra; }
TAdvEdit* TFormCadastroRegraFormulario::EditPrograma() const { return ui_->EditPrograma; }
TAdvEdit* TFormCadastroRegraFormulario::EditNomeRegra() const { return ui_->EditNomeRegra; }
TAdvEdit* TFormCadastroRegraFormulario::EditMensagemValidacao() const { return ui_->EditMensagemValidacao; }
TAdvEdit* TFormCadastroRegraFormulario::EditNomeParametro() const { return ui_->EditNomeParametro; }
TAdvEdit* TFormCadastroRegraFormulario::EditNomeObjeto() const { return ui_->EditNomeObjeto; }
ui::TMemo* TFormCadastroRegraFormulario::MemoObservacoes() const { return ui_->MemoObservacoes; }
ui::TMemo* TFormCadastroRegraFormulario::MemoComandoSQL() const { return ui_->MemoComandoSQL; }
QComboBox* TFormCadastroRegraFormulario::ComboBoxTipoParametro() const { return ui_->ComboBoxTipoParametro; }
QListWidget* TFormCadastroRegraFormulario::ListBoxCampos() const { return ui_->ListBoxCampos; }
dataset::TDBGrid* TFormCadastroRegraFormulario::DBGridParametros() const { return ui_->DBGridParametros; }
QGroupBox* TFormCadastroRegraFormulario::GroupBoxImpExp() const { return ui_->GroupBoxImpExp; }

QCheckBox* TFormCadastroRegraFormulario::CheckBox(const char* name) const {
  return findChild<QCheckBox*>(QString::fromLatin1(name));
}

QPushButton* TFormCadastroRegraFormulario::Botao(const char* name) const {
  return findChild<QPushButton*>(QString::fromLatin1(name));
}

bool TFormCadastroRegraFormulario::FormCreate() {
  ListaSQL.clear();
  auto escolha = std::make_unique<connection::TFormConfigConexao>();
  if (escolha->CriacaoEncerrouSistema()) {
    startupFalhou_ = true;
    return false;
  }
  if (escolha->ShowModal() != ui::mrOk) {
    escolha->close();
    startupFalhou_ = true;
    ui::Application().Terminate();
    return false;
  }
  return true;
}

void TFormCadastroRegraFormulario::Conectar() {
  driver::TSQLConnection* conexao = connection::DMConexaoRegra->SQLConnection;
  if (!conexao->Connected()) conexao->Open();
  CDSComando = dataaccess::CriaClientDataSet(this, -1);
  CDSComando->setObjectName(QStringLiteral("CDSComando"));
  CDSRegraCab = dataaccess::CriaClientDataSet(this, -1);
  CDSRegraCab->setObjectName(QStringLiteral("CDSRegraCab"));
  conexao_ = dataaccess::ConexaoDoClientDataSet(CDSComando);
}

void TFormCadastroRegraFormulario::showEvent(QShowEvent* event) {
  ui::TForm::showEvent(event);
  if (!event->spontaneous() && !mostrada_) {
    mostrada_ = true;
    FormShow();
  }
}

void TFormCadastroRegraFormulario::FormShow() {
  CriarCamposParametro();
  ui_->GroupBoxImpExp->setEnabled(false);
  // The first control of the focus order starts with the focus.
  activateWindow();
  ui_->EditCodRegra->setFocus();
}

void TFormCadastroRegraFormulario::FormKeyPress(QWidget* target, QChar& key) {
  if (key.unicode() != 13) return;
  // Enter moves on as Tab does from edits, memos, check boxes, the list and the grid.
  QWidget* alvo = target;
  while (alvo && alvo != this) {
    if (qobject_cast<QLineEdit*>(alvo) || qobject_cast<QPlainTextEdit*>(alvo) || qobject_cast<QCheckBox*>(alvo) ||
        qobject_cast<QListWidget*>(alvo) || qobject_cast<dataset::TDBGrid*>(alvo)) {
      key = QChar();
      SelectNext(true);
      return;
    }
    alvo = alvo->parentWidget();
  }
}

void TFormCadastroRegraFormulario::Focar(QWidget* widget) {
  if (widget->isEnabled() && widget->isVisible()) widget->setFocus();
}

void TFormCadastroRegraFormulario::AbrirComando(const QStringList& linhas) {
  PrepararComando(linhas);
  CDSComando->Open();
}

void TFormCadastroRegraFormulario::PrepararComando(const QStringList& linhas) {
  ListaSQL = linhas;
  CDSComando->Close();
  CDSComando->SetCommandText(sql::TextoDe(ListaSQL));
}

void TFormCadastroRegraFormulario::BitBtnNovoClick() {
  LimparTela();
  ProximoCodigoRegra();
  RegraNova = true;
  HabilitarBotoes(false);
  ui_->GroupBoxImpExp->setEnabled(true);
  ui_->BitBtnImportar->setEnabled(true);
  ui_->BitBtnExportar->setEnabled(false);
  Focar(ui_->EditPrograma);
}

void TFormCadastroRegraFormulario::ProximoCodigoRegra() {
  AbrirComando(sql::ProximoCodigo());
  const int codigo = CDSComando->FieldByName(QStringLiteral("CodRegra"))->AsInteger();
  ui_->EditCodRegra->advSetInteiro(codigo != 0 ? codigo : 1);
}

void TFormCadastroRegraFormulario::EditCodRegraExit() {
  if (ui_->EditCodRegra->advGetInteiro() <= 0) return;
  ui_->GroupBoxImpExp->setEnabled(true);
  ui_->BitBtnImportar->setEnabled(false);
  ui_->BitBtnExportar->setEnabled(true);
  CarregarRegra();
  CarregarParametros();
}

void TFormCadastroRegraFormulario::CarregarRegra() {
  AbrirComando(sql::CarregarRegra(ui_->EditCodRegra->advGetInteiro()));
  CDSRegraCab->SetData(*CDSComando);
  MostrarRegra(LerRegra(*CDSComando));
}

void TFormCadastroRegraFormulario::MostrarRegra(const TRegra& regra) {
  ui_->EditPrograma->setText(regra.programa);
  ui_->EditNomeRegra->setText(regra.nomeRegra);
  ui_->MemoObservacoes->setPlainText(regra.observacoes);
  ui_->EditMensagemValidacao->setText(regra.mensagemValidacao);
  ui_->MemoComandoSQL->setPlainText(regra.comandoSQL);
  MostrarMarcacoes(regra);
}

void TFormCadastroRegraFormulario::MostrarMarcacoes(const TRegra& regra) {
  AcaoValidacao = ByteDoValor(regra.acaoValidacao);
  ui_->CheckBoxInclusao->setChecked(TemBit(AcaoValidacao, kAcaoInclusao));
  ui_->CheckBoxAlteracao->setChecked(TemBit(AcaoValidacao, kAcaoAlteracao));
  ui_->CheckBoxExclusao->setChecked(TemBit(AcaoValidacao, kAcaoExclusao));
  ui_->CheckBoxResultadoObrigatorio->setChecked(LerFlag(regra.flagResultadoObrigatorio));
  ui_->CheckBoxAtivar->setChecked(LerFlag(regra.flagAtiva));
  ui_->CheckBoxComandoExecucao->setChecked(LerFlag(regra.flagComandoExecucao));
  MomentoValidacao = ByteDoValor(regra.momentoValidacao);
  ui_->CheckBoxAntesGravar->setChecked(TemBit(MomentoValidacao, kMomentoAntesGravar));
  ui_->CheckBoxDepoisGravar->setChecked(TemBit(MomentoValidacao, kMomentoAposGravar));
}

TRegra TFormCadastroRegraFormulario::RegraDaTela() const {
  TRegra r;
  r.codRegra = ui_->EditCodRegra->advGetInteiro();
  r.programa = ui_->EditPrograma->text();
  r.nomeRegra = ui_->EditNomeRegra->text();
  r.observacoes = ui_->MemoObservacoes->toPlainText();
  r.comandoSQL = ui_->MemoComandoSQL->toPlainText();
  r.mensagemValidacao = ui_->EditMensagemValidacao->text();
  r.acaoValidacao = MontarAcao(ui_->CheckBoxInclusao->isChecked(), ui_->CheckBoxAlteracao->isChecked(),
                               ui_->CheckBoxExclusao->isChecked());
  r.flagAtiva = EscreverFlag(ui_->CheckBoxAtivar->isChecked());
  r.flagResultadoObrigatorio = EscreverFlag(ui_->CheckBoxResultadoObrigatorio->isChecked());
  r.flagComandoExecucao = EscreverFlag(ui_->CheckBoxComandoExecucao->isChecked());
  r.momentoValidacao = MontarMomento(ui_->CheckBoxAntesGravar->isChecked(), ui_->CheckBoxDepoisGravar->isChecked());
  r.parametros = ParametrosDaTela();
  return r;
}

std::optional<TRegra> TFormCadastroRegraFormulario::LerRegraGravada(int codRegra) {
  AbrirComando(sql::CarregarRegra(codRegra));
  if (CDSComando->IsEmpty()) return std::nullopt;
  TRegra regra = LerRegra(*CDSComando);
  AbrirComando(sql::CarregarParametros(codRegra));
  regra.parametros = LerParametros(*CDSComando);
  return regra;
}

void TFormCadastroRegraFormulario::BitBtnConsultaClick() {
  auto consulta = std::make_unique<TFormConsultaRegraFormulario>(this);
  if (consulta->ShowModal() == ui::mrOk) {
    ui_->EditCodRegra->advSetInteiro(consulta->CodRegraSelecionada);
    EditCodRegraExit();
  }
}

bool TFormCadastroRegraFormulario::ValidarCampos() {
  if (sysutils::Trim(ui_->EditPrograma->text()).isEmpty()) {
    ui::MessageDlg(QStringLiteral("O Nome do Programa deve ser informado!"), kTituloValidacao,
                   ui::TMsgDlgType::mtNone, ui::mbOK, this);
    Focar(ui_->EditPrograma);
    return false;
  }
  if (sysutils::Trim(ui_->EditNomeRegra->text()).isEmpty()) {
    ui::MessageDlg(QStringLiteral("O Nome da Regra deve ser informado!"), kTituloValidacao, ui::TMsgDlgType::mtNone,
                   ui::mbOK, this);
    Focar(ui_->EditNomeRegra);
    return false;
  }
  if (!ConferirObjetosParametros()) return false;
  if (RegraJaCadastrada() && RegraNova) {
    ui::MessageDlg(QStringLiteral("Não é possível gravar essa Regra.\nJá existe uma regra cadastrada com esse Nome "
                                  "de Regra e Programa!"),
                   kTituloValidacao, ui::TMsgDlgType::mtNone, ui::mbOK, this);
    Focar(ui_->EditPrograma);
    return false;
  }
  return true;
}

bool TFormCadastroRegraFormulario::RegraJaCadastrada() {
  AbrirComando(sql::RegraDuplicada(ui_->EditPrograma->text(), ui_->EditNomeRegra->text()));
  return !CDSComando->IsEmpty();
}

bool TFormCadastroRegraFormulario::RegraExiste(int codRegra) {
  AbrirComando(sql::CarregarRegra(codRegra));
  return !CDSComando->IsEmpty();
}

void TFormCadastroRegraFormulario::MontarAcaoValidacao() {
  AcaoValidacao = MontarAcao(ui_->CheckBoxInclusao->isChecked(), ui_->CheckBoxAlteracao->isChecked(),
                             ui_->CheckBoxExclusao->isChecked());
}

void TFormCadastroRegraFormulario::MontarMomentoValidacao() {
  MomentoValidacao = MontarMomento(ui_->CheckBoxAntesGravar->isChecked(), ui_->CheckBoxDepoisGravar->isChecked());
}

void TFormCadastroRegraFormulario::GravarRegra() {
  MontarAcaoValidacao();
  MontarMomentoValidacao();
  PrepararComando(RegraNova ? sql::InserirRegra() : sql::AlterarRegra());
  VincularRegra(CDSComando->Params(), RegraDaTela());
  CDSComando->Execute();
}

bool TFormCadastroRegraFormulario::RegraGravada() {
  const std::optional<TRegra> guardada = LerRegraGravada(ui_->EditCodRegra->advGetInteiro());
  if (!guardada) return false;
  // What the save leaves: the screen's rule and list; the stored rows neither listed nor removed
  // stay as they are.
  TRegra esperada = RegraDaTela();
  for (const TParametroGravado& p : guardada->parametros)
    if (!esperada.Parametro(p.nome) && !ParametrosExcluidos.contains(p.nome)) esperada.parametros.push_back(p);
  return *guardada == esperada;
}

bool TFormCadastroRegraFormulario::ExecutarUnidade(const dataaccess::TUnidadeTrabalho& unidade,
                                                   dataaccess::TFimUnidade& fim) {
  try {
    fim = dataaccess::ExecutaUnidade(this, conexao_, unidade);
  } catch (const sysutils::Exception& erro) {
    ui::ShowError(erro.Message(), this);
    return false;
  }
  return fim != dataaccess::TFimUnidade::Encerrada;
}

void TFormCadastroRegraFormulario::BitBtnGravarClick() {
  if (!ValidarCampos()) return;
  // The rule row, every parameter row and the deletion of removed parameters are one unit: a
  // failure leaves nothing half saved, and after a lost connection the whole save runs again.
  const int codigo = ui_->EditCodRegra->advGetInteiro();
  dataaccess::TUnidadeTrabalho unidade;
  unidade.Executar = [this, codigo] {
    if (!RegraNova && !RegraExiste(codigo)) return false;
    GravarRegra();
    GravarParametros();
    return true;
  };
  unidade.Gravada = [this] { return RegraGravada(); };
  dataaccess::TFimUnidade fim;
  if (!ExecutarUnidade(unidade, fim)) return;
  if (fim == dataaccess::TFimUnidade::Desistiu) {
    ui::MessageDlg(QStringLiteral("Não é possível gravar essa Regra.\nNão existe regra cadastrada com esse Código!"),
                   kTituloValidacao, ui::TMsgDlgType::mtNone, ui::mbOK, this);
    Focar(ui_->EditCodRegra);
    return;
  }
  ui::MessageDlg(RegraNova ? QStringLiteral("A Regra foi Cadastrada com sucesso!")
                           : QStringLiteral("A Regra foi Alterada com sucesso!"),
                 QStringLiteral("Confirmação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
  LimparTela();
  HabilitarBotoes(true);
  Focar(ui_->EditCodRegra);
}

void TFormCadastroRegraFormulario::BitBtnExcluirClick() {
  if (ui::MessageDlg(QStringLiteral("Deseja realmente excluir essa Regra de Validação?"), QStringLiteral("Atenção"),
                     ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo, this) == ui::mrYes) {
    // The rule row and its parameter rows go together, so that no parameter row is left to join
    // the next rule that receives the same code.
    const int codigo = ui_->EditCodRegra->advGetInteiro();
    dataaccess::TUnidadeTrabalho unidade;
    unidade.Executar = [this, codigo] {
      PrepararComando(sql::ExcluirRegra(codigo));
      CDSComando->Execute();
      PrepararComando(sql::ExcluirParametrosDaRegra(codigo));
      CDSComando->Execute();
      return true;
    };
    unidade.Gravada = [this, codigo] { return !RegraExiste(codigo) && !ParametrosExistem(codigo); };
    dataaccess::TFimUnidade fim;
    if (!ExecutarUnidade(unidade, fim)) return;
  }
  LimparTela();
  HabilitarBotoes(true);
  Focar(ui_->EditCodRegra);
}

void TFormCadastroRegraFormulario::BitBtnCancelarClick() {
  LimparTela();
  HabilitarBotoes(true);
  Focar(ui_->EditCodRegra);
}

void TFormCadastroRegraFormulario::BitBtnFecharClick() { close(); }

void TFormCadastroRegraFormulario::LimparTela() {
  if (CDSParametro->Active()) CDSParametro->EmptyDataSet();
  if (CDSRegraCab && CDSRegraCab->Active()) CDSRegraCab->EmptyDataSet();
  RegraNova = false;
  ParametrosExcluidos.clear();
  const QList<QWidget*> componentes = findChildren<QWidget*>();
  for (auto it = componentes.rbegin(); it != componentes.rend(); ++it) {
    if (auto* edit = qobject_cast<TAdvEdit*>(*it)) edit->advLimpar();
    else if (auto* combo = qobject_cast<QComboBox*>(*it)) combo->setCurrentIndex(-1);
    else if (auto* memo = qobject_cast<ui::TMemo*>(*it)) memo->clear();
    else if (auto* check = qobject_cast<QCheckBox*>(*it)) check->setChecked(false);
  }
  ui_->GroupBoxImpExp->setEnabled(false);
  ui_->BitBtnImportar->setEnabled(true);
  ui_->BitBtnExportar->setEnabled(true);
}

void TFormCadastroRegraFormulario::HabilitarBotoes(bool flag) {
  ui_->BitBtnNovo->setEnabled(flag);
  ui_->BitBtnConsulta->setEnabled(flag);
  ui_->EditCodRegra->setEnabled(flag);
  ui_->BitBtnExcluir->setEnabled(flag);
}

}  // namespace rules
