#pragma once
// The rule editor, the main window: one rule at a time is created, loaded by code or from the rule
// browser, changed, saved or deleted; its parameters are kept in an in-memory list until the rule
// is saved; a loaded rule can be exported as a pair of files and imported into a new rule.
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class TAdvEdit;

namespace Ui {
class TFormCadastroRegraFormulario;
}
namespace dataset {
class TClientDataSet;
class TDataPacket;
class TDataSource;
class TDBGrid;
}  // namespace dataset
namespace dataaccess {
class TClientDataSetZorv;
struct TUnidadeTrabalho;
enum class TFimUnidade;
}
namespace driver {
class TSQLConnection;
}
namespace ui {
class TMemo;
}

namespace rules {

struct TRegra;
struct TParametroGravado;

class TFormCadastroRegraFormulario : public ui::TForm {
  Q_OBJECT
 public:
  // FormCreate: shows the connection chooser, then builds the window and connects; when start-up
  // does not end connected the window is left unusable and StartupFalhou() answers true (the
  // system is ending).
  explicit TFormCadastroRegraFormulario(QWidget* owner = nullptr);
  // FormDestroy: gives back the client datasets.
  ~TFormCadastroRegraFormulario() override;

  bool StartupFalhou() const { return startupFalhou_; }

  // Members of the window.
  QStringList ListaSQL;
  dataaccess::TClientDataSetZorv* CDSComando = nullptr;
  dataaccess::TClientDataSetZorv* CDSRegraCab = nullptr;
  dataset::TClientDataSet* CDSParametro = nullptr;
  dataset::TDataSource* DSParametro = nullptr;
  QStringList ParametrosExcluidos;
  uint8_t AcaoValidacao = 0;
  uint8_t MomentoValidacao = 0;
  bool RegraNova = false;

  // Handlers.
  void FormShow();
  void EditCodRegraExit();
  void BitBtnConsultaClick();
  void BitBtnNovoClick();
  void BitBtnGravarClick();
  void BitBtnExcluirClick();
  void BitBtnCancelarClick();
  void BitBtnFecharClick();
  // Operations.
  void ProximoCodigoRegra();
  void CarregarRegra();
  bool ValidarCampos();
  bool RegraJaCadastrada();
  void GravarRegra();
  void MontarAcaoValidacao();
  void MontarMomentoValidacao();
  void LimparTela();
  void HabilitarBotoes(bool flag);

  // The parameter area.
  void CriarCamposParametro();
  void AdicionarParametro(const QString& nome, const QString& tipo, const QString& objeto, bool retornaValor);
  void CarregarParametros();
  void GravarParametros();
  void BitBtnIncluirParametroClick();
  void BitBtnExcluirParametroClick();
  void DBGridParametrosDblClick();
  void ListBoxCamposClick();

  // Export and import.
  void BitBtnExportarClick();
  void BitBtnImportarClick();
  // Reads every export file of the chosen folder before the screen changes: a file that cannot
  // be imported is told in an error box and leaves the screen as it was.
  void ImportarRegra();
  // The screen filled from a rule header and from a parameter list read by ImportarRegra.
  void ImportarCabecalho(const dataset::TDataPacket& cabecalho);
  void ImportarParametros(const dataset::TDataPacket& parametros);
  // Finds the first entry of the list whose object name could not be stored (an imported one):
  // shows the refusal a typed name gets, puts the entry in the entry fields and answers false.
  bool ConferirObjetosParametros();

  // The check of the rule on screen against the database (F9, and "Verificar comando" in the
  // context menu of MemoComandoSQL); the findings are shown in a box.
  void VerificarComando();

  // The rule as the screen holds it, saved or not, as a save would write it.
  TRegra RegraDaTela() const;

  // Controls, by their names.
  TAdvEdit* EditCodRegra() const;
  TAdvEdit* EditPrograma() const;
  TAdvEdit* EditNomeRegra() const;
  TAdvEdit* EditMensagemValidacao() const;
  TAdvEdit* EditNomeParametro() const;
  TAdvEdit* EditNomeObjeto() const;
  ui::TMemo* MemoObservacoes() const;
  ui::TMemo* MemoComandoSQL() const;
  QCheckBox* CheckBox(const char* name) const;
  QComboBox* ComboBoxTipoParametro() const;
  QListWidget* ListBoxCampos() const;
  dataset::TDBGrid* DBGridParametros() const;
  QGroupBox* GroupBoxImpExp() const;
  QPushButton* Botao(const char* name) const;

 protected:
  void FormKeyPress(QWidget* target, QChar& key) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Shows the connection chooser; answers whether a connection was chosen.
  bool FormCreate();
  // The window's controls, their pictures, columns and handlers.
  void MontarControles();
  void Conectar();
  // The statement, assembled in ListaSQL, as the command of CDSComando: opened, or set ready for
  // its params.
  void AbrirComando(const QStringList& linhas);
  void PrepararComando(const QStringList& linhas);
  // Runs a save or a delete as one unit of work on the editor's connection; a failure that
  // reaches the editor is shown and leaves screen and state as they are.
  bool ExecutarUnidade(const dataaccess::TUnidadeTrabalho& unidade, dataaccess::TFimUnidade& fim);
  bool RegraExiste(int codRegra);
  bool ParametrosExistem(int codRegra);
  // Whether the database holds the rule and the parameter list as the screen would save them
  // (the removed parameters gone): asked when a save's commit may have landed unanswered.
  bool RegraGravada();
  // The stored settings text of a row of the parameter list.
  QString DadosDaLinha(int linha) const;
  // The parameter list as the rule's parameters, in list order.
  std::vector<TParametroGravado> ParametrosDaTela() const;
  // The rule's fields, boxes and bit sets on screen; the boxes and bit sets alone.
  void MostrarRegra(const TRegra& regra);
  void MostrarMarcacoes(const TRegra& regra);
  // Fills the parameter list; a settings text whose type is no integer stops it at that row with
  // the conversion error, the entries before it listed.
  void MostrarParametros(const std::vector<TParametroGravado>& parametros);
  // The rule stored under the code with its parameters; none when no row has the code.
  std::optional<TRegra> LerRegraGravada(int codRegra);
  void Focar(QWidget* widget);
  bool ObjetoValido(const QString& nome) const;
  // F9 and the context menu of MemoComandoSQL.
  void InstalarVerificacaoComando();

  // The connection the editor's client datasets run on, where its saves and deletes take their
  // transactions.
  driver::TSQLConnection* conexao_ = nullptr;
  std::unique_ptr<Ui::TFormCadastroRegraFormulario> ui_;
  bool startupFalhou_ = false;
  bool mostrada_ = false;
};

}  // namespace rules
