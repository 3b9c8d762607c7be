// The parameter area of the rule editor: the in-memory parameter list, the fixed fields, and the
// reading and writing of the parameter rows.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include "controls/TAdvEditP.h"
#include "dataaccess/UClassDataAccess.h"
#include "platform/dataset/DBGrids.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Ui.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegra.h"
#include "rules/URegraFormulario.h"
#include "rules/URegraSQL.h"

namespace rules {

using driver::TFieldType;

namespace {
// The width of the object name field, also used by AdicionarParametro to cut the text, so the two
// limits stay equal.
constexpr int kTamanhoNomeObjeto = 150;
const QString kCampoNome = QStringLiteral("NomeParametro");
const QString kCampoTipo = QStringLiteral("TipoParametro");
const QString kCampoObjeto = QStringLiteral("NomeObjeto");
const QString kCampoRetorna = QStringLiteral("FlagRetornaValor");
// The only text DBGridParametrosDblClick takes as checked. AdicionarParametro writes this or an
// empty string.
const QString kSim = QStringLiteral("Sim");
}  // namespace

// The list is closed and its old definitions cleared first, so that calling this again does not
// add the four fields twice. MostrarParametros appends without testing Active, so the list has to
// be created before a rule is loaded.
void TFormCadastroRegraFormulario::CriarCamposParametro() {
  CDSParametro->Close();
  CDSParametro->FieldDefs().Clear();
  CDSParametro->FieldDefs().Add(kCampoNome, TFieldType::ftString, 100);
  CDSParametro->FieldDefs().Add(kCampoTipo, TFieldType::ftString, 100);
  CDSParametro->FieldDefs().Add(kCampoObjeto, TFieldType::ftString, kTamanhoNomeObjeto);
  CDSParametro->FieldDefs().Add(kCampoRetorna, TFieldType::ftString, 20);
  CDSParametro->CreateDataSet();
}

// Only codes up to 32 count as blanks: "Edit 1" and "Edit#1" are refused, while a no-break space
// (160) passes.
bool TFormCadastroRegraFormulario::ObjetoValido(const QString& nome) const {
  // Blanks, control characters and "#" end an item of the stored settings text: such a name
  // could not be read back.
  for (QChar c : nome)
    if (c.unicode() <= 32 || c == QLatin1Char('#')) return false;
  // An empty name gets here as well, so a parameter may have no object.
  return true;
}

void TFormCadastroRegraFormulario::BitBtnIncluirParametroClick() {
  // Without a positive rule code, or with a name made of blanks, the click does nothing and shows
  // no message.
  if (EditCodRegra()->advGetInteiro() <= 0 || sysutils::Trim(EditNomeParametro()->text()).isEmpty()) return;
  if (!ObjetoValido(EditNomeObjeto()->text())) {
    ui::MessageDlg(QStringLiteral("O Nome do Objeto não pode conter espaços nem o caractere #!"),
                   QStringLiteral("Validação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
    Focar(EditNomeObjeto());
    return;
  }
  QComboBox* tipos = ComboBoxTipoParametro();
  // With nothing selected (index -1) the type is passed as an empty text.
  AdicionarParametro(EditNomeParametro()->text(), tipos->currentIndex() >= 0 ? tipos->currentText() : QString(),
                     EditNomeObjeto()->text(), CheckBox("CheckBoxFlagRetornaValor")->isChecked());
  EditNomeParametro()->setText(QString());
  EditNomeObjeto()->setText(QString());
  tipos->setCurrentIndex(-1);
}

void TFormCadastroRegraFormulario::AdicionarParametro(const QString& nome, const QString& tipo, const QString& objeto,
                                                      bool retornaValor) {
  if (!CDSParametro->Active()) return;
  // This form of the name is the key for the lookup, the stored entry and the removal list, so all
  // three must use it and not the text as typed.
  const QString semDoisPontos = NomeParametroSemDoisPontos(nome);
  // A name already in the list has its entry overwritten instead of gaining a second one.
  if (CDSParametro->Locate(kCampoNome, semDoisPontos)) {
    CDSParametro->Edit();
  } else {
    CDSParametro->Append();
    CDSParametro->FieldByName(kCampoNome)->SetAsString(semDoisPontos);
  }
  CDSParametro->FieldByName(kCampoTipo)->SetAsString(tipo);
  // A longer name is cut without a message: of 160 characters the last 10 are lost.
  CDSParametro->FieldByName(kCampoObjeto)->SetAsString(objeto.left(kTamanhoNomeObjeto));
  CDSParametro->FieldByName(kCampoRetorna)->SetAsString(retornaValor ? kSim : QString());
  CDSParametro->Post();
  // GravarParametros deletes after it writes. A name removed and then included again would have
  // its row written and at once deleted if it stayed in this list.
  ParametrosExcluidos.removeAll(semDoisPontos);
}

// Only copies the entry to the edit fields. Including it under the same name overwrites the entry;
// under a new name it adds another and leaves this one.
void TFormCadastroRegraFormulario::DBGridParametrosDblClick() {
  if (!CDSParametro->Active() || CDSParametro->IsEmpty()) return;
  EditNomeParametro()->setText(CDSParametro->FieldByName(kCampoNome)->AsString());
  // A type the combo box does not hold gives -1, which leaves nothing selected.
  ComboBoxTipoParametro()->setCurrentIndex(ComboBoxTipoParametro()->findText(CDSParametro->FieldByName(kCampoTipo)->AsString(),
                                                                             Qt::MatchExactly | Qt::MatchCaseSensitive));
  EditNomeObjeto()->setText(CDSParametro->FieldByName(kCampoObjeto)->AsString());
  CheckBox("CheckBoxFlagRetornaValor")->setChecked(CDSParametro->FieldByName(kCampoRetorna)->AsString() == kSim);
}

void TFormCadastroRegraFormulario::BitBtnExcluirParametroClick() {
  if (!CDSParametro->Active() || CDSParametro->IsEmpty()) return;
  // The name is taken before Delete, while the cursor is still on the entry. The database row
  // stays until GravarParametros runs.
  ParametrosExcluidos << CDSParametro->FieldByName(kCampoNome)->AsString();
  CDSParametro->Delete();
}

void TFormCadastroRegraFormulario::ListBoxCamposClick() {
  QListWidgetItem* item = ListBoxCampos()->currentItem();
  if (!item) return;
  // The field goes to the end of the command, wherever its cursor is: "Codigo" adds ":@Codigo".
  MemoComandoSQL()->setPlainText(MemoComandoSQL()->toPlainText() + QStringLiteral(":@") + item->text());
}

// The screen is emptied before the database is read, so a failed read does not leave the
// parameters of the previous rule beside the new code.
void TFormCadastroRegraFormulario::CarregarParametros() {
  if (CDSParametro->Active()) CDSParametro->EmptyDataSet();
  // Names removed from the previous rule must not be deleted from this one at the next save.
  ParametrosExcluidos.clear();
  EditNomeParametro()->setText(QString());
  EditNomeObjeto()->setText(QString());
  ComboBoxTipoParametro()->setCurrentIndex(-1);
  AbrirComando(sql::CarregarParametros(EditCodRegra()->advGetInteiro()));
  MostrarParametros(LerParametros(*CDSComando));
}

// Replaces the whole list. Names are appended as given, without the lookup of AdicionarParametro,
// and ParametrosExcluidos is left alone.
void TFormCadastroRegraFormulario::MostrarParametros(const std::vector<TParametroGravado>& parametros) {
  if (CDSParametro->Active()) CDSParametro->EmptyDataSet();
  for (const TParametroGravado& p : parametros) {
    // The settings are read before the entry is appended, so that a row whose type is no integer
    // stops the loading without leaving a half-made entry.
    const DadosParametro dados = LerDadosParametro(p.dados);
    CDSParametro->Append();
    CDSParametro->FieldByName(kCampoNome)->SetAsString(p.nome);
    CDSParametro->FieldByName(kCampoTipo)->SetAsString(dados.TipoParametro);
    CDSParametro->FieldByName(kCampoObjeto)->SetAsString(dados.NomeObjeto);
    CDSParametro->FieldByName(kCampoRetorna)->SetAsString(dados.FlagRetornaValor);
    CDSParametro->Post();
  }
  CDSParametro->First();
}

// Builds the settings text from the cells of one entry, counted from 0, so the current record does
// not matter.
QString TFormCadastroRegraFormulario::DadosDaLinha(int linha) const {
  DadosParametro dados;
  dados.TipoParametro = CDSParametro->CellText(linha, CDSParametro->FieldByName(kCampoTipo)->Index());
  dados.NomeObjeto = CDSParametro->CellText(linha, CDSParametro->FieldByName(kCampoObjeto)->Index());
  dados.FlagRetornaValor = CDSParametro->CellText(linha, CDSParametro->FieldByName(kCampoRetorna)->Index());
  return EscreverDadosParametro(dados);
}

std::vector<TParametroGravado> TFormCadastroRegraFormulario::ParametrosDaTela() const {
  std::vector<TParametroGravado> parametros;
  if (!CDSParametro->Active()) return parametros;
  // The entries are read where they are stored, first to last: walking them with the list's cursor
  // would move the grid's selection once per entry, which costs more than the statements.
  const int campoNome = CDSParametro->FieldByName(kCampoNome)->Index();
  for (int linha = 0; linha < CDSParametro->RecordCount(); ++linha)
    parametros.push_back({CDSParametro->CellText(linha, campoNome), DadosDaLinha(linha)});
  return parametros;
}

// Uses the shared CDSComando, so a result still being read from it is lost.
bool TFormCadastroRegraFormulario::ParametrosExistem(int codRegra) {
  AbrirComando(sql::CarregarParametros(codRegra));
  return !CDSComando->IsEmpty();
}

// Each entry is looked up by rule code and name, then inserted or updated; the removed names are
// deleted last.
void TFormCadastroRegraFormulario::GravarParametros() {
  if (!CDSParametro->Active()) return;
  const int codigo = EditCodRegra()->advGetInteiro();
  for (const TParametroGravado& p : ParametrosDaTela()) {
    AbrirComando(sql::LocalizarParametro(codigo, p.nome));
    // IsEmpty is evaluated before PrepararComando is entered, which matters because the lookup and
    // the write share CDSComando.
    PrepararComando(CDSComando->IsEmpty() ? sql::InserirParametro() : sql::AlterarParametro());
    VincularParametro(CDSComando->Params(), codigo, p);
    CDSComando->Execute();
  }
  // The delete is skipped when no name was removed, so its statement is never built from an empty
  // list.
  if (!ParametrosExcluidos.isEmpty()) {
    PrepararComando(sql::ExcluirParametrosRemovidos(codigo, ParametrosExcluidos));
    CDSComando->Execute();
  }
}

}  // namespace rules
