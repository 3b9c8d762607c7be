// Two users on one database: two rule editors, each on an attachment of its own to the private
// server through a relay of its own. The second user changes, deletes or creates rules between the
// first user's load and save (or delete), or while the first user's database-error dialog is up
// after a cut; the first user's save and delete work against the rule as loaded, ask in a
// "Conflito" box when someone else changed or deleted it, take the next free code for a new rule
// whose code was taken, and after a lost commit answer find whether their own work landed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "RelayedSlot.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/dataset/DBClient.h"
#include "platform/driver/SqlExpr.h"
#include "platform/ui/Application.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "support/FirebirdSetup.h"
#include "support/RelayedEditor.h"
#include "support/ScriptedUi.h"

namespace {

using rules::TFormCadastroRegraFormulario;
using testsupport::ScriptedUi;
using CutPoint = testsupport::TcpRelay::CutPoint;

QString Insert(int cod, const char* nome, const char* observacoes) {
  return QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao, "
                        "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, "
                        "FlagComandoExecucao, MomentoValidacao) values (%1, 'Pedido', '%2', '%3', 'msg', 2, 1, 0, '', "
                        "1, 0, 2)")
      .arg(cod)
      .arg(QString::fromUtf8(nome), QString::fromUtf8(observacoes));
}
QString InsertParametro(int cod, const char* nome) {
  return QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, "
                        "StatusTransacao) values (%1, '%2', 'TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#', 1)")
      .arg(cod)
      .arg(QString::fromUtf8(nome));
}

// Rule 1 with two parameters, rule 2 with one.
const QStringList kRegras = {Insert(1, "Guardada", "antes"), InsertParametro(1, "Antigo"),
                             InsertParametro(1, "Mantido"), Insert(2, "Outra", "dela"), InsertParametro(2, "P")};

const QString kConflito = QStringLiteral("Conflito");
const QString kAlteradaPorOutro = QStringLiteral("A Regra foi alterada por outro usuário depois de carregada.");
const QString kExcluidaPorOutro = QStringLiteral("A Regra foi excluída por outro usuário.");
const QString kJaExcluida = QStringLiteral("A Regra já foi excluída por outro usuário.");
const QString kPergunta = QStringLiteral("Deseja realmente excluir essa Regra de Validação?");
const QString kAlterada = QStringLiteral("A Regra foi Alterada com sucesso!");
const QString kCadastrada = QStringLiteral("A Regra foi Cadastrada com sucesso!");
QString CadastradaCom(int codigo) { return QStringLiteral("A Regra foi Cadastrada com sucesso com o código %1!").arg(codigo); }
const QString kDuplicada = QStringLiteral("Não é possível gravar essa Regra.\nJá existe uma regra cadastrada com esse "
                                          "Nome de Regra e Programa!");

class DoisUsuarios : public testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<testsupport::RelayedEditor>(kRegras);
    b_ = &base_->SecondEditor();
    ScriptedUi().boxes.clear();
    ScriptedUi().dialogs.clear();
  }
  void TearDown() override {
    EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
    base_.reset();
    ui::Application().ResetTerminated();
    dataaccess::RespostaErroConexao = dataaccess::TRespostaErroConexao::Tentar;
  }

  TFormCadastroRegraFormulario& A() { return base_->Editor(); }
  TFormCadastroRegraFormulario& B() { return *b_; }
  testsupport::TcpRelay& RelayA() { return base_->Relay(); }

  // Rules as "code|name|remarks|message", parameters as "code|name", straight from the server.
  QStringList Regras() {
    return base_->Rows(QStringLiteral("select CodRegra, NomeRegra, Observacoes, MensagemValidacao from RegraFormulario "
                                      "order by 1"));
  }
  QStringList Parametros() {
    return base_->Rows(QStringLiteral("select CodRegra, NomeParametro from RegraFormularioParametro order by 1, 2"));
  }

  static void Carregar(TFormCadastroRegraFormulario& e, int codigo) {
    e.BitBtnCancelarClick();
    e.EditCodRegra()->advSetInteiro(codigo);
    e.EditCodRegraExit();
  }
  static void IncluirParametro(TFormCadastroRegraFormulario& e, const QString& nome) {
    e.EditNomeParametro()->setText(nome);
    e.ComboBoxTipoParametro()->setCurrentIndex(1);
    e.BitBtnIncluirParametroClick();
  }
  static void ExcluirParametro(TFormCadastroRegraFormulario& e, const QString& nome) {
    ASSERT_TRUE(e.CDSParametro->Locate(QStringLiteral("NomeParametro"), nome)) << nome.toStdString();
    e.BitBtnExcluirParametroClick();
  }
  // A new rule typed on screen (after "&Novo").
  static void NovaRegra(TFormCadastroRegraFormulario& e, const QString& nome) {
    e.BitBtnNovoClick();
    e.EditPrograma()->setText(QStringLiteral("Pedido"));
    e.EditNomeRegra()->setText(nome);
    e.MemoObservacoes()->setPlainText(QStringLiteral("nova"));
    e.EditMensagemValidacao()->setText(QStringLiteral("msg"));
    IncluirParametro(e, QStringLiteral("Um"));
    IncluirParametro(e, QStringLiteral("Dois"));
  }
  // The first user's change of rule 1: new remarks, "Antigo" removed, "DeA" added.
  void AlterarEmA() {
    Carregar(A(), 1);
    A().MemoObservacoes()->setPlainText(QStringLiteral("de A"));
    ExcluirParametro(A(), QStringLiteral("Antigo"));
    IncluirParametro(A(), QStringLiteral("DeA"));
  }

  // Runs what the second user does: the boxes the second user sees, and the answers given to
  // them, are not the first user's.
  void NoOutro(const std::function<void()>& acao) {
    const size_t antes = ScriptedUi().boxes.size();
    std::deque<testsupport::BoxAnswer> respostasDoPrimeiro;
    respostasDoPrimeiro.swap(ScriptedUi().boxAnswers);
    acao();
    respostasDoPrimeiro.swap(ScriptedUi().boxAnswers);
    outro_.insert(outro_.end(), ScriptedUi().boxes.begin() + static_cast<long>(antes), ScriptedUi().boxes.end());
    ScriptedUi().boxes.resize(antes);
  }
  void GravarEmB() { B().BitBtnGravarClick(); }
  void ExcluirEmB() {
    ScriptedUi().boxAnswers.push_back(ui::mrYes);
    B().BitBtnExcluirClick();
  }
  // The second user's change of rule 1: another message.
  void MudarMensagemEmB() {
    Carregar(B(), 1);
    B().EditMensagemValidacao()->setText(QStringLiteral("de B"));
    GravarEmB();
  }

  QStringList TextosDasCaixas() const { return ScriptedUi().BoxTexts(); }

  std::unique_ptr<testsupport::RelayedEditor> base_;
  TFormCadastroRegraFormulario* b_ = nullptr;
  std::vector<testsupport::ShownBox> outro_;
};

// ---- A rule loaded, then changed or deleted by the other user before this one saves or deletes ----

enum class DoOutro { Nada, MudaMensagem, SalvaSemMudar, AdicionaParametro, Exclui, ExcluiEOutraNoCodigo };
enum class DeA { Gravar, Excluir };

struct Conflito {
  const char* nome;
  DoOutro outro;
  DeA acao;
  const char* resposta;  // the button pressed in the "Conflito" box; none when no box is expected
  QStringList caixas;    // every box the first user sees, in order
  QStringList regras;
  QStringList parametros;
  bool telaLimpa;        // the first user's screen is cleared afterwards
};
void PrintTo(const Conflito& c, std::ostream* os) { *os << c.nome; }

class RegraCarregada : public DoisUsuarios, public testing::WithParamInterface<Conflito> {};

TEST_P(RegraCarregada, GravaOuExcluiSoOQueFoiCarregado) {
  const Conflito& c = GetParam();
  AlterarEmA();
  NoOutro([&] {
    switch (c.outro) {
      case DoOutro::Nada: break;
      case DoOutro::MudaMensagem: MudarMensagemEmB(); break;
      case DoOutro::SalvaSemMudar:
        Carregar(B(), 1);
        GravarEmB();
        break;
      case DoOutro::AdicionaParametro:
        Carregar(B(), 1);
        IncluirParametro(B(), QStringLiteral("DeB"));
        GravarEmB();
        break;
      case DoOutro::Exclui:
        Carregar(B(), 1);
        ExcluirEmB();
        break;
      case DoOutro::ExcluiEOutraNoCodigo:
        Carregar(B(), 1);
        ExcluirEmB();
        base_->Exec(Insert(1, "Dele", "outra"));
        break;
    }
  });
  const QString telaAntes = A().MemoObservacoes()->toPlainText();
  if (c.acao == DeA::Excluir) ScriptedUi().boxAnswers.push_back(ui::mrYes);
  if (c.resposta) ScriptedUi().boxAnswers.push_back(QString::fromUtf8(c.resposta));
  c.acao == DeA::Gravar ? A().BitBtnGravarClick() : A().BitBtnExcluirClick();

  EXPECT_EQ(TextosDasCaixas(), c.caixas);
  for (const testsupport::ShownBox& b : ScriptedUi().boxes) {
    if (b.title != kConflito) continue;
    // Cancel is the default and Escape's answer; the buttons in the order the user reads them.
    EXPECT_EQ(b.escapeResult, b.defaultResult) << b.text.toStdString();
    EXPECT_EQ(b.icon, ui::TMsgDlgType::mtWarning);
    QStringList botoes;  // the "já excluída" box has OK only
    if (b.text == kAlteradaPorOutro && c.acao == DeA::Gravar) botoes = {"&Sobrescrever", "&Recarregar", "&Cancelar"};
    if (b.text == kAlteradaPorOutro && c.acao == DeA::Excluir) botoes = {"&Excluir Mesmo Assim", "&Cancelar"};
    if (b.text == kExcluidaPorOutro) botoes = {"&Gravar como Nova", "&Cancelar"};
    EXPECT_EQ(b.captions, botoes) << b.text.toStdString();
  }
  EXPECT_EQ(Regras(), c.regras);
  EXPECT_EQ(Parametros(), c.parametros);
  EXPECT_EQ(A().EditCodRegra()->advGetInteiro() == 0, c.telaLimpa);
  if (!c.telaLimpa && c.resposta && QString::fromUtf8(c.resposta) == QLatin1String("&Recarregar")) {
    // The stored rule over the screen.
    EXPECT_EQ(A().EditMensagemValidacao()->text(), QStringLiteral("de B"));
    EXPECT_EQ(A().MemoObservacoes()->toPlainText(), QStringLiteral("antes"));
    EXPECT_EQ(A().CDSParametro->RecordCount(), 2);
  } else if (!c.telaLimpa) {
    EXPECT_EQ(A().MemoObservacoes()->toPlainText(), telaAntes);  // the screen kept
  }
  EXPECT_FALSE(outro_.empty());
}

const QString kRegra2 = QStringLiteral("2|Outra|dela|msg");
const QString kParam2 = QStringLiteral("2|P");
const QStringList kParamsOriginais = {"1|Antigo", "1|Mantido", kParam2};
const QStringList kParamsDeA = {"1|DeA", "1|Mantido", kParam2};

INSTANTIATE_TEST_SUITE_P(
    DoisUsuarios, RegraCarregada,
    testing::Values(
        // Saves.
        Conflito{"gravar_sem_ninguem_mudar", DoOutro::SalvaSemMudar, DeA::Gravar, nullptr, {kAlterada},
                 {"1|Guardada|de A|msg", kRegra2}, kParamsDeA, true},
        Conflito{"gravar_alterada_cancelar", DoOutro::MudaMensagem, DeA::Gravar, "&Cancelar", {kAlteradaPorOutro},
                 {"1|Guardada|antes|de B", kRegra2}, kParamsOriginais, false},
        Conflito{"gravar_alterada_sobrescrever", DoOutro::MudaMensagem, DeA::Gravar, "&Sobrescrever",
                 {kAlteradaPorOutro, kAlterada}, {"1|Guardada|de A|msg", kRegra2}, kParamsDeA, true},
        Conflito{"gravar_alterada_recarregar", DoOutro::MudaMensagem, DeA::Gravar, "&Recarregar", {kAlteradaPorOutro},
                 {"1|Guardada|antes|de B", kRegra2}, kParamsOriginais, false},
        // The screen's list replaces the stored one exactly: the other user's parameter goes.
        Conflito{"gravar_parametro_do_outro_sobrescrever", DoOutro::AdicionaParametro, DeA::Gravar, "&Sobrescrever",
                 {kAlteradaPorOutro, kAlterada}, {"1|Guardada|de A|msg", kRegra2}, kParamsDeA, true},
        Conflito{"gravar_excluida_cancelar", DoOutro::Exclui, DeA::Gravar, "&Cancelar", {kExcluidaPorOutro},
                 {kRegra2}, {kParam2}, false},
        Conflito{"gravar_excluida_como_nova", DoOutro::Exclui, DeA::Gravar, "&Gravar como Nova",
                 {kExcluidaPorOutro, CadastradaCom(3)}, {kRegra2, "3|Guardada|de A|msg"},
                 {kParam2, "3|DeA", "3|Mantido"}, true},
        // Another rule under the same code is no rule this user loaded.
        Conflito{"gravar_outra_no_codigo_cancelar", DoOutro::ExcluiEOutraNoCodigo, DeA::Gravar, "&Cancelar",
                 {kAlteradaPorOutro}, {"1|Dele|outra|msg", kRegra2}, {kParam2}, false},
        // Deletes.
        Conflito{"excluir_sem_ninguem_mudar", DoOutro::SalvaSemMudar, DeA::Excluir, nullptr, {kPergunta}, {kRegra2},
                 {kParam2}, true},
        Conflito{"excluir_alterada_cancelar", DoOutro::MudaMensagem, DeA::Excluir, "&Cancelar",
                 {kPergunta, kAlteradaPorOutro}, {"1|Guardada|antes|de B", kRegra2}, kParamsOriginais, false},
        Conflito{"excluir_alterada_excluir_mesmo_assim", DoOutro::MudaMensagem, DeA::Excluir, "&Excluir Mesmo Assim",
                 {kPergunta, kAlteradaPorOutro}, {kRegra2}, {kParam2}, true},
        Conflito{"excluir_ja_excluida", DoOutro::Exclui, DeA::Excluir, nullptr, {kPergunta, kJaExcluida}, {kRegra2},
                 {kParam2}, true},
        Conflito{"excluir_outra_no_codigo_cancelar", DoOutro::ExcluiEOutraNoCodigo, DeA::Excluir, "&Cancelar",
                 {kPergunta, kAlteradaPorOutro}, {"1|Dele|outra|msg", kRegra2}, {kParam2}, false}),
    [](const testing::TestParamInfo<Conflito>& info) { return std::string(info.param.nome); });

// ---- New rules: the code shown is a proposal, the names are checked in the save's transaction ----

TEST_F(DoisUsuarios, NovoAoMesmoTempoGravaOSegundoNoProximoCodigoLivre) {
  NovaRegra(A(), QStringLiteral("Nova de A"));
  NoOutro([&] {
    NovaRegra(B(), QStringLiteral("Nova de B"));
    ASSERT_EQ(B().EditCodRegra()->advGetInteiro(), A().EditCodRegra()->advGetInteiro());
    GravarEmB();
  });
  A().BitBtnGravarClick();
  EXPECT_EQ(TextosDasCaixas(), QStringList{CadastradaCom(4)});
  EXPECT_EQ(Regras().mid(2), (QStringList{"3|Nova de B|nova|msg", "4|Nova de A|nova|msg"}));
  EXPECT_EQ(Parametros().mid(3), (QStringList{"3|Dois", "3|Um", "4|Dois", "4|Um"}));
}

TEST_F(DoisUsuarios, MesmosNomesDepoisDoOutroSaoRecusados) {
  NovaRegra(A(), QStringLiteral("Repetida"));
  NoOutro([&] {
    NovaRegra(B(), QStringLiteral("Repetida"));
    GravarEmB();
  });
  A().BitBtnGravarClick();
  EXPECT_EQ(TextosDasCaixas(), QStringList{kDuplicada});
  EXPECT_TRUE(A().RegraNova);  // screen and state kept
  EXPECT_EQ(A().EditNomeRegra()->text(), QStringLiteral("Repetida"));
  EXPECT_EQ(Regras().mid(2), QStringList{"3|Repetida|nova|msg"});
}

// The other user's save in flight at the same moment: its transaction has written its new rule and
// not yet committed. Read-committed transactions do not see each other's uncommitted rows, so
// only a serialisation point makes the second save see the first.
class SalvaEmCurso {
 public:
  SalvaEmCurso(const QStringList& lines, const QString& insert) : connection_(std::make_unique<driver::TSQLConnection>()) {
    connection_->SetDriverName(QStringLiteral("Interbase"));
    connection_->Params() = lines;
    connection_->Open();
    // As the editor's new-rule save starts its transaction.
    driver::TTransactionOptions options;
    options.protectedWrites = {QStringLiteral("RegraFormulario")};
    connection_->StartTransaction(options);
    driver::TSQLQuery q;
    q.SetSQLConnection(connection_.get());
    q.SetSQL(insert);
    q.ExecSQL();
  }
  ~SalvaEmCurso() { Esperar(); }
  void Esperar() {
    if (committer_.joinable()) committer_.join();
  }
  void ConfirmarDepoisDe(std::chrono::milliseconds espera) {
    committer_ = std::thread([this, espera] {
      std::this_thread::sleep_for(espera);
      connection_->Commit();
      confirmada_ = true;
    });
  }
  bool Confirmada() const { return confirmada_.load(); }

 private:
  std::unique_ptr<driver::TSQLConnection> connection_;
  std::thread committer_;
  std::atomic<bool> confirmada_{false};
};

struct EmCurso {
  const char* nome;
  const char* insert;  // the other save's rule
  QStringList caixas;
  QStringList novas;   // rules past the first two afterwards
};
void PrintTo(const EmCurso& e, std::ostream* os) { *os << e.nome; }

class DuasGravacoesJuntas : public DoisUsuarios, public testing::WithParamInterface<EmCurso> {};

TEST_P(DuasGravacoesJuntas, UmaEsperaAOutraEVeOQueElaGravou) {
  const EmCurso& e = GetParam();
  NovaRegra(A(), QStringLiteral("Simultanea"));
  ASSERT_EQ(A().EditCodRegra()->advGetInteiro(), 3);
  SalvaEmCurso outra(testsupport::InterbaseLines(base_->Server().ServerName(), base_->DatabasePath(),
                                                 base_->Server().User(), base_->Server().Password()),
                     QString::fromUtf8(e.insert));
  outra.ConfirmarDepoisDe(std::chrono::milliseconds(400));
  A().BitBtnGravarClick();
  outra.Esperar();
  EXPECT_TRUE(outra.Confirmada());
  EXPECT_EQ(TextosDasCaixas(), e.caixas);
  EXPECT_EQ(Regras().mid(2), e.novas);
}

INSTANTIATE_TEST_SUITE_P(
    DoisUsuarios, DuasGravacoesJuntas,
    testing::Values(
        EmCurso{"mesmos_nomes_outro_codigo",
                "insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes) values (9, 'Pedido', "
                "'Simultanea', 'do outro')",
                {kDuplicada}, {"9|Simultanea|do outro|<null>"}},
        EmCurso{"mesmo_codigo_outros_nomes",
                "insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes) values (3, 'Pedido', "
                "'Outra ao mesmo tempo', 'do outro')",
                {CadastradaCom(4)}, {"3|Outra ao mesmo tempo|do outro|<null>", "4|Simultanea|nova|msg"}}),
    [](const testing::TestParamInfo<EmCurso>& info) { return std::string(info.param.nome); });

// ---- After a lost link: whether this user's own work landed, while the other user works ----

enum class Operacao { Nova, Alteracao, Exclusao };
enum class Corte {
  RespostaDoCommit,  // the commit reached the server; its answer is lost
  AntesDoPreparo,    // the link breaks before the commit's first phase: nothing landed
};
enum class NoDialogo { NovaNoMesmoCodigo, ExcluiARegra, MudaARegra };

struct Identidade {
  const char* nome;
  Operacao operacao;
  Corte corte;
  NoDialogo outro;
  const char* resposta;  // the answer in a "Conflito" box, when one is expected
  QStringList caixas;    // the first user's boxes after the dialog
  QStringList regras;
  QStringList parametros;
};
void PrintTo(const Identidade& i, std::ostream* os) { *os << i.nome; }

class DepoisDoCorte : public DoisUsuarios, public testing::WithParamInterface<Identidade> {
 protected:
  // Client writes of `fn` on the first user's link.
  long Escritas(const std::function<void()>& fn) {
    RelayA().ResetCounters();
    fn();
    return RelayA().ClientWrites();
  }
  // The first user's operation, from the press of its button.
  void Executar(Operacao operacao) {
    if (operacao == Operacao::Exclusao) ScriptedUi().boxAnswers.push_front(ui::mrYes);
    operacao == Operacao::Exclusao ? A().BitBtnExcluirClick() : A().BitBtnGravarClick();
  }
  // Puts the first user's operation on screen: rule 2 loaded (and changed), or a new rule.
  void Preparar(Operacao operacao) {
    if (operacao == Operacao::Nova) {
      NovaRegra(A(), QStringLiteral("Nova de A"));
      return;
    }
    Carregar(A(), 2);
    if (operacao == Operacao::Alteracao) A().MemoObservacoes()->setPlainText(QStringLiteral("de A"));
  }
};

TEST_P(DepoisDoCorte, OTrabalhoDesteUsuarioSoAconteceUmaVez) {
  const Identidade& i = GetParam();
  // The writes of the same operation on a twin, measured first: its last one is the commit.
  base_->Exec(Insert(9, "Gemea", "dela"));
  base_->Exec(InsertParametro(9, "P"));
  long todas = 0;
  if (i.operacao == Operacao::Nova) {
    NovaRegra(A(), QStringLiteral("Gemea nova"));
    todas = Escritas([&] { A().BitBtnGravarClick(); });
    base_->Exec(QStringLiteral("delete from RegraFormularioParametro where CodRegra = 10"));
    base_->Exec(QStringLiteral("delete from RegraFormulario where CodRegra = 10"));
  } else {
    Carregar(A(), 9);
    if (i.operacao == Operacao::Alteracao) A().MemoObservacoes()->setPlainText(QStringLiteral("de A"));
    todas = Escritas([&] { Executar(i.operacao); });
  }
  base_->Exec(QStringLiteral("delete from RegraFormularioParametro where CodRegra = 9"));
  base_->Exec(QStringLiteral("delete from RegraFormulario where CodRegra = 9"));
  ScriptedUi().boxes.clear();

  Preparar(i.operacao);
  const int codigo = A().EditCodRegra()->advGetInteiro();
  QStringList detalhes;
  testsupport::AnswerErrorDialog(&detalhes, [&] {
    NoOutro([&] {
      switch (i.outro) {
        case NoDialogo::NovaNoMesmoCodigo:
          NovaRegra(B(), QStringLiteral("Nova de B"));
          ASSERT_EQ(B().EditCodRegra()->advGetInteiro(), codigo);
          GravarEmB();
          break;
        case NoDialogo::ExcluiARegra:
          Carregar(B(), codigo);
          ExcluirEmB();
          break;
        case NoDialogo::MudaARegra:
          Carregar(B(), codigo);
          B().EditMensagemValidacao()->setText(QStringLiteral("de B"));
          GravarEmB();
          break;
      }
    });
    RelayA().Restore();
  });
  if (i.corte == Corte::RespostaDoCommit)
    RelayA().CutAtClientWrite(static_cast<int>(todas), CutPoint::AfterAnswer);
  else
    RelayA().CutAtClientWrite(1, CutPoint::BeforeRequest, "zorv-regras");
  if (i.resposta) ScriptedUi().boxAnswers.push_back(QString::fromUtf8(i.resposta));
  Executar(i.operacao);

  EXPECT_TRUE(RelayA().ArmedCutFell());
  EXPECT_EQ(detalhes.size(), 1);
  if (i.operacao == Operacao::Exclusao) {
    ASSERT_FALSE(ScriptedUi().boxes.empty());
    EXPECT_EQ(ScriptedUi().boxes.front().text, kPergunta);
    ScriptedUi().boxes.erase(ScriptedUi().boxes.begin());
  }
  EXPECT_EQ(TextosDasCaixas(), i.caixas);
  EXPECT_EQ(Regras(), i.regras);
  EXPECT_EQ(Parametros(), i.parametros);
  EXPECT_EQ(outro_.size(), 1u);  // the other user's work went through
}

const QString kRegra1 = QStringLiteral("1|Guardada|antes|msg");
const QStringList kParams1 = {"1|Antigo", "1|Mantido"};

INSTANTIATE_TEST_SUITE_P(
    DoisUsuarios, DepoisDoCorte,
    testing::Values(
        // A delete whose commit landed unanswered; the other user then saves a new rule, which gets the
        // deleted code again: it is someone else's rule, and stays.
        Identidade{"exclusao_confirmada_e_nova_do_outro_no_codigo", Operacao::Exclusao, Corte::RespostaDoCommit,
                   NoDialogo::NovaNoMesmoCodigo, nullptr, {}, {kRegra1, "2|Nova de B|nova|msg"},
                   kParams1 + QStringList{"2|Dois", "2|Um"}},
        // A new rule whose commit landed unanswered, which the other user then deletes: it is not
        // saved again.
        Identidade{"nova_confirmada_e_excluida_pelo_outro", Operacao::Nova, Corte::RespostaDoCommit,
                   NoDialogo::ExcluiARegra, nullptr, {kCadastrada}, {kRegra1, kRegra2}, kParams1 + QStringList{kParam2}},
        Identidade{"nova_confirmada_e_mudada_pelo_outro", Operacao::Nova, Corte::RespostaDoCommit,
                   NoDialogo::MudaARegra, nullptr, {kCadastrada}, {kRegra1, kRegra2, "3|Nova de A|nova|de B"},
                   kParams1 + QStringList{kParam2, "3|Dois", "3|Um"}},
        Identidade{"alteracao_confirmada_e_mudada_pelo_outro", Operacao::Alteracao, Corte::RespostaDoCommit,
                   NoDialogo::MudaARegra, nullptr, {kAlterada}, {kRegra1, "2|Outra|de A|de B"},
                   kParams1 + QStringList{kParam2}},
        // Work that never landed runs again against what the other user left.
        Identidade{"nova_perdida_e_codigo_tomado_pelo_outro", Operacao::Nova, Corte::AntesDoPreparo,
                   NoDialogo::NovaNoMesmoCodigo, nullptr, {CadastradaCom(4)},
                   {kRegra1, kRegra2, "3|Nova de B|nova|msg", "4|Nova de A|nova|msg"},
                   kParams1 + QStringList{kParam2, "3|Dois", "3|Um", "4|Dois", "4|Um"}},
        Identidade{"alteracao_perdida_e_mudada_pelo_outro", Operacao::Alteracao, Corte::AntesDoPreparo,
                   NoDialogo::MudaARegra, "&Cancelar", {kAlteradaPorOutro}, {kRegra1, "2|Outra|dela|de B"},
                   kParams1 + QStringList{kParam2}},
        Identidade{"exclusao_perdida_e_mudada_pelo_outro", Operacao::Exclusao, Corte::AntesDoPreparo,
                   NoDialogo::MudaARegra, "&Cancelar", {kAlteradaPorOutro}, {kRegra1, "2|Outra|dela|de B"},
                   kParams1 + QStringList{kParam2}}),
    [](const testing::TestParamInfo<Identidade>& info) { return std::string(info.param.nome); });

}  // namespace
