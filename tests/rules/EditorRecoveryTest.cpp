// The editor's save and delete on real faults: the editor started against the private server
// through the loopback relay, the link cut at a chosen client write inside the work (the start of
// its transaction, a statement, the commit's request, the commit's answer). The database-error
// dialog comes up with the database's message; retry runs the whole work again once the link is
// back, or finds the commit that landed unanswered; the rule ends stored or deleted exactly once.
// Then deadlocks, closing the system, and errors that are neither.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

#include "RelayedSlot.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/dataset/DBClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "support/CaughtError.h"
#include "support/DatabaseTroubles.h"
#include "support/FirebirdSetup.h"
#include "support/RelayedEditor.h"
#include "support/ScriptedUi.h"

namespace {

using testsupport::ScriptedUi;
using testsupport::TcpRelay;
using CutPoint = testsupport::TcpRelay::CutPoint;

// Every write of a rule row counts itself in a sequence, which a rollback does not undo.
const QStringList kEscritasContadas = {
    QStringLiteral("create sequence EscritasRegra"),
    QStringLiteral("create trigger ContaEscritas for RegraFormulario before insert or update or delete as\n"
                   "declare variable n bigint;\n"
                   "begin\n"
                   "  n = gen_id(EscritasRegra, 1);\n"
                   "end"),
    QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, AcaoValidacao, "
                   "FlagAtiva, FlagResultadoObrigatorio, StatusTransacao, FlagComandoExecucao, MomentoValidacao) "
                   "values (1, 'Pedido', 'Guardada', 'antes', 2, 1, 0, 1, 0, 2)"),
    QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao) "
                   "values (1, 'Antigo', 'TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#', 1)"),
    QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao) "
                   "values (1, 'Mantido', 'TipoParametro=2#NomeObjeto=#FlagRetornaValor=#ValorFixo=#', 1)"),
};

const QString kCadastrada = QStringLiteral("A Regra foi Cadastrada com sucesso!");
const QString kAlterada = QStringLiteral("A Regra foi Alterada com sucesso!");

// A lost connection as the client words it, then the class line of the dialog's details.
bool DetalheDeConexaoPerdida(const QString& detalhe) {
  static const QRegularExpression texto(
      QStringLiteral("^Unable to complete network request to host \"127\\.0\\.0\\.1\"\\.\\n[^\\n]+\\n\\nErro: "
                     "EDatabaseError \\(0\\)$"));
  return texto.match(detalhe).hasMatch();
}

class EditorRecuperacao : public testing::Test {
 protected:
  void SetUp() override {
    editor_ = std::make_unique<testsupport::RelayedEditor>(kEscritasContadas);
    ScriptedUi().boxes.clear();
    ScriptedUi().dialogs.clear();
  }
  void TearDown() override {
    dataaccess::TFormTrataErroConexao::IntervaloTimerMs = 1000;
    dataaccess::EsperaDeadlockMs = 1000;
    EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
    editor_.reset();
    ui::Application().ResetTerminated();
    dataaccess::RespostaErroConexao = dataaccess::TRespostaErroConexao::Tentar;
  }

  rules::TFormCadastroRegraFormulario& E() { return editor_->Editor(); }
  TcpRelay& Relay() { return editor_->Relay(); }
  QStringList Rows(const QString& select) { return editor_->Rows(select); }
  int64_t Escritas() { return Rows(QStringLiteral("select gen_id(EscritasRegra, 0) from rdb$database")).value(0).toLongLong(); }
  QStringList Regras() {
    return Rows(QStringLiteral("select CodRegra, Programa, NomeRegra, Observacoes from RegraFormulario order by 1"));
  }
  QStringList Parametros() {
    return Rows(QStringLiteral(
        "select CodRegra, NomeParametro, DadosParametro from RegraFormularioParametro order by 1, 2"));
  }

  void IncluirParametro(const QString& nome, int tipo) {
    E().EditNomeParametro()->setText(nome);
    E().ComboBoxTipoParametro()->setCurrentIndex(tipo);
    E().BitBtnIncluirParametroClick();
  }
  // A new rule on screen, with two parameters.
  void NovaRegra(const QString& nome) {
    E().BitBtnNovoClick();
    E().EditPrograma()->setText(QStringLiteral("Pedido"));
    E().EditNomeRegra()->setText(nome);
    E().MemoObservacoes()->setPlainText(QStringLiteral("nova"));
    E().MemoComandoSQL()->setPlainText(QStringLiteral("Select 1 From Cliente Where CodCliente = :CodCliente"));
    E().CheckBox("CheckBoxAtivar")->setChecked(true);
    IncluirParametro(QStringLiteral("CodCliente"), 1);
    IncluirParametro(QStringLiteral("Total"), 2);
  }
  // The stored rule 1 loaded and changed: a new remark, one parameter removed, one added.
  void RegraAlterada() {
    E().EditCodRegra()->advSetInteiro(1);
    E().EditCodRegraExit();
    E().MemoObservacoes()->setPlainText(QStringLiteral("depois"));
    ASSERT_TRUE(E().CDSParametro->Locate(QStringLiteral("NomeParametro"), QStringLiteral("Antigo")));
    E().BitBtnExcluirParametroClick();
    IncluirParametro(QStringLiteral("Novo"), 3);
  }

  // Answers the next database-error dialog with retry once the link is back, keeping its details.
  void TentarDeNovo() { testsupport::AnswerErrorDialog(&detalhes_, [this] { Relay().Restore(); }); }
  // Client writes of what `fn` sends.
  long Escreve(const std::function<void()>& fn) {
    Relay().ResetCounters();
    fn();
    return Relay().ClientWrites();
  }

  std::unique_ptr<testsupport::RelayedEditor> editor_;
  QStringList detalhes_;
};

// ---- A cut inside the work: one dialog, retry, the work done exactly once ----

enum class Operacao { Nova, Alteracao, Exclusao };
enum class Onde { Inicio, Marcador, PedidoDoCommit, RespostaDoCommit };

struct Corte {
  const char* nome;
  Operacao operacao;
  Onde onde;
  const char* marcador;  // for Onde::Marcador: the cut falls on the first write that carries it
  int escritas;          // writes of rule rows the server carried out, the rolled back ones too
};
void PrintTo(const Corte& c, std::ostream* os) { *os << c.nome; }

class CorteNaUnidade : public EditorRecuperacao, public testing::WithParamInterface<Corte> {};

TEST_P(CorteNaUnidade, DialogoERepeticaoDeixamOTrabalhoFeitoUmaVez) {
  const Corte& c = GetParam();
  // The writes of the work's parts, measured on a save or delete of the same shape: its checks
  // before the transaction, and the whole, whose last write is the commit.
  long antes = 0, todas = 0;
  switch (c.operacao) {
    case Operacao::Nova:
      NovaRegra(QStringLiteral("Medida"));
      antes = Escreve([&] { ASSERT_TRUE(E().ValidarCampos()); });
      todas = Escreve([&] { E().BitBtnGravarClick(); });
      NovaRegra(QStringLiteral("Cortada"));
      break;
    case Operacao::Alteracao:
      RegraAlterada();
      antes = Escreve([&] { ASSERT_TRUE(E().ValidarCampos()); });
      todas = Escreve([&] { E().BitBtnGravarClick(); });
      // Back to the row as it was, blobs and all: reading a blob costs writes of its own.
      editor_->Exec(QStringLiteral("update RegraFormulario set Observacoes = 'antes', ComandoSQL = null, "
                                   "MensagemValidacao = null, DadosRegra = null where CodRegra = 1"));
      editor_->Exec(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro) "
                                   "values (1, 'Antigo', 'TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#')"));
      editor_->Exec(QStringLiteral("delete from RegraFormularioParametro where NomeParametro = 'Novo'"));
      RegraAlterada();
      break;
    case Operacao::Exclusao:
      // A twin of rule 1, its parameters too: the delete reads them first, each settings text a blob
      // with writes of its own.
      editor_->Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra) values (9, 'P', 'M')"));
      for (const char* nome : {"Antigo", "Mantido"})
        editor_->Exec(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro) "
                                     "values (9, '%1', 'TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#')")
                          .arg(QString::fromLatin1(nome)));
      E().EditCodRegra()->advSetInteiro(9);
      E().EditCodRegraExit();
      ScriptedUi().boxAnswers.push_back(ui::mrYes);
      todas = Escreve([&] { E().BitBtnExcluirClick(); });
      E().EditCodRegra()->advSetInteiro(1);
      E().EditCodRegraExit();
      break;
  }
  ASSERT_GT(todas, antes + 1);
  ScriptedUi().boxes.clear();
  editor_->Exec(QStringLiteral("alter sequence EscritasRegra restart with 0"));

  switch (c.onde) {
    case Onde::Inicio: Relay().CutAtClientWrite(static_cast<int>(antes) + 1, CutPoint::BeforeRequest); break;
    case Onde::Marcador: Relay().CutAtClientWrite(1, CutPoint::BeforeRequest, c.marcador); break;
    case Onde::PedidoDoCommit: Relay().CutAtClientWrite(static_cast<int>(todas), CutPoint::BeforeRequest); break;
    case Onde::RespostaDoCommit: Relay().CutAtClientWrite(static_cast<int>(todas), CutPoint::AfterAnswer); break;
  }
  TentarDeNovo();
  Relay().ResetCounters();
  if (c.operacao == Operacao::Exclusao) {
    ScriptedUi().boxAnswers.push_back(ui::mrYes);
    E().BitBtnExcluirClick();
  } else {
    E().BitBtnGravarClick();
  }

  EXPECT_TRUE(Relay().ArmedCutFell());
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_EQ(ScriptedUi().dialogs[0].className, QStringLiteral("dataaccess::TFormTrataErroConexao"));
  ASSERT_EQ(detalhes_.size(), 1);
  EXPECT_TRUE(DetalheDeConexaoPerdida(detalhes_[0])) << detalhes_[0].toStdString();
  EXPECT_FALSE(ui::Application().Terminated());
  EXPECT_EQ(Escritas(), c.escritas);
  switch (c.operacao) {
    case Operacao::Nova:
      EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{kCadastrada});
      EXPECT_EQ(Regras(), (QStringList{QStringLiteral("1|Pedido|Guardada|antes"), QStringLiteral("2|Pedido|Medida|nova"),
                                       QStringLiteral("3|Pedido|Cortada|nova")}));
      EXPECT_EQ(Rows(QStringLiteral("select NomeParametro, DadosParametro from RegraFormularioParametro "
                                    "where CodRegra = 3 order by 1")),
                (QStringList{QStringLiteral("CodCliente|TipoParametro=2#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"),
                             QStringLiteral("Total|TipoParametro=3#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")}));
      break;
    case Operacao::Alteracao:
      EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{kAlterada});
      EXPECT_EQ(Regras(), QStringList{QStringLiteral("1|Pedido|Guardada|depois")});
      EXPECT_EQ(Rows(QStringLiteral("select NomeParametro from RegraFormularioParametro order by 1")),
                (QStringList{QStringLiteral("Mantido"), QStringLiteral("Novo")}));
      break;
    case Operacao::Exclusao:
      EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{QStringLiteral("Deseja realmente excluir essa Regra de Validação?")});
      EXPECT_TRUE(Regras().isEmpty());
      EXPECT_TRUE(Parametros().isEmpty());
      break;
  }
  // Done: the screen is cleared for the next rule.
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
  EXPECT_TRUE(E().EditNomeRegra()->text().isEmpty());
}

// A new rule writes its row once per run; an update writes it once per run; a delete once per
// run. A cut before the first write of a run leaves one run; a cut after it, two; so does a cut of
// the commit's first phase, which the server never received. A commit request or answer lost
// after the first phase leaves one: the server kept the work prepared (it is committed now) or
// committed it, and either is found instead of done again. A parameter's cut falls on the first
// write that carries its name: its look-up, where the name goes as the value of the shared look-up
// statement; the first phase carries the description of the system's prepared transactions.
INSTANTIATE_TEST_SUITE_P(
    Cortes, CorteNaUnidade,
    testing::Values(
        Corte{"nova_no_inicio_da_transacao", Operacao::Nova, Onde::Inicio, nullptr, 1},
        Corte{"nova_na_insercao_da_regra", Operacao::Nova, Onde::Marcador, "Insert Into RegraFormulario(", 1},
        Corte{"nova_num_parametro", Operacao::Nova, Onde::Marcador, "Total", 2},
        Corte{"nova_pedido_do_preparo_perdido", Operacao::Nova, Onde::Marcador, "zorv-regras", 2},
        Corte{"nova_pedido_do_commit_perdido", Operacao::Nova, Onde::PedidoDoCommit, nullptr, 1},
        Corte{"nova_resposta_do_commit_perdida", Operacao::Nova, Onde::RespostaDoCommit, nullptr, 1},
        Corte{"alteracao_no_inicio_da_transacao", Operacao::Alteracao, Onde::Inicio, nullptr, 1},
        Corte{"alteracao_num_parametro", Operacao::Alteracao, Onde::Marcador, "Novo", 2},
        Corte{"alteracao_na_exclusao_de_parametros", Operacao::Alteracao, Onde::Marcador,
              "NomeParametro in (", 2},
        Corte{"alteracao_pedido_do_preparo_perdido", Operacao::Alteracao, Onde::Marcador, "zorv-regras", 2},
        Corte{"alteracao_pedido_do_commit_perdido", Operacao::Alteracao, Onde::PedidoDoCommit, nullptr, 1},
        Corte{"alteracao_resposta_do_commit_perdida", Operacao::Alteracao, Onde::RespostaDoCommit, nullptr, 1},
        Corte{"exclusao_no_inicio_da_transacao", Operacao::Exclusao, Onde::Inicio, nullptr, 1},
        Corte{"exclusao_nos_parametros", Operacao::Exclusao, Onde::Marcador, "Delete From RegraFormularioParametro", 2},
        Corte{"exclusao_pedido_do_preparo_perdido", Operacao::Exclusao, Onde::Marcador, "zorv-regras", 2},
        Corte{"exclusao_pedido_do_commit_perdido", Operacao::Exclusao, Onde::PedidoDoCommit, nullptr, 1},
        Corte{"exclusao_resposta_do_commit_perdida", Operacao::Exclusao, Onde::RespostaDoCommit, nullptr, 1}),
    [](const testing::TestParamInfo<Corte>& info) { return std::string(info.param.nome); });

// ---- Closing the system, deadlocks, other errors ----

TEST_F(EditorRecuperacao, FecharOSistemaNoMeioDaGravacaoNaoGravaNadaEEncerraEmSilencio) {
  NovaRegra(QStringLiteral("Fechada"));
  const long antes = Escreve([&] { ASSERT_TRUE(E().ValidarCampos()); });
  Relay().CutAtClientWrite(static_cast<int>(antes) + 3, CutPoint::BeforeRequest);
  testsupport::AnswerErrorDialog(&detalhes_, [this] { Relay().Restore(); }, QStringLiteral("BitBtnFecharSistema"));
  E().BitBtnGravarClick();
  EXPECT_TRUE(Relay().ArmedCutFell());
  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_TRUE(ScriptedUi().boxes.empty());  // no success, no error
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_EQ(Regras(), QStringList{QStringLiteral("1|Pedido|Guardada|antes")});
  // The screen stays as it was while the system ends.
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Fechada"));
  EXPECT_TRUE(E().RegraNova);
}

TEST_F(EditorRecuperacao, DeadlockDesfazEsperaERepeteAGravacaoInteira) {
  RegraAlterada();
  // Another user writes the rule row (without changing it) and commits while the save waits on
  // it: the save's locked read of the row then conflicts; the whole save runs again after the
  // wait, and finds the rule as it was loaded.
  dataaccess::EsperaDeadlockMs = 50;
  editor_->Exec(QStringLiteral("alter sequence EscritasRegra restart with 0"));
  testsupport::RowLockHolder outro(
      testsupport::InterbaseLines(editor_->Server().ServerName(), editor_->DatabasePath(), editor_->Server().User(),
                                  editor_->Server().Password()),
      QStringLiteral("update RegraFormulario set Observacoes = Observacoes where CodRegra = 1"));
  outro.CommitAfter(std::chrono::milliseconds(300));
  E().BitBtnGravarClick();
  EXPECT_TRUE(outro.Committed());
  EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{kAlterada});
  EXPECT_TRUE(ScriptedUi().dialogs.empty());
  EXPECT_EQ(Regras(), QStringList{QStringLiteral("1|Pedido|Guardada|depois")});
  EXPECT_EQ(Rows(QStringLiteral("select NomeParametro from RegraFormularioParametro order by 1")),
            (QStringList{QStringLiteral("Mantido"), QStringLiteral("Novo")}));
  EXPECT_EQ(Escritas(), 2);  // the holder's and the repeated run's: the conflicting run stopped at its read
}

// A deadlock that every run meets: the parameter rows raise it through a trigger.
TEST_F(EditorRecuperacao, DeadlockQuePersisteChegaComoErroSimplesComATelaMantida) {
  editor_->Exec(QStringLiteral("create exception ConflitoSimulado 'deadlock simulado no parametro'"));
  editor_->Exec(QStringLiteral("create trigger ConflitoSempre for RegraFormularioParametro before insert as "
                               "begin exception ConflitoSimulado; end"));
  dataaccess::EsperaDeadlockMs = 20;
  NovaRegra(QStringLiteral("Conflito"));
  editor_->Exec(QStringLiteral("alter sequence EscritasRegra restart with 0"));
  E().BitBtnGravarClick();
  ASSERT_EQ(ScriptedUi().boxes.size(), 1u);
  EXPECT_TRUE(ScriptedUi().boxes[0].text.contains(QStringLiteral("deadlock simulado no parametro")))
      << ScriptedUi().boxes[0].text.toStdString();
  EXPECT_EQ(ScriptedUi().boxes[0].title, QStringLiteral("Erro"));
  EXPECT_EQ(Escritas(), dataaccess::TentativasDeadlock);
  EXPECT_EQ(Regras(), QStringList{QStringLiteral("1|Pedido|Guardada|antes")});
  EXPECT_TRUE(E().RegraNova);
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Conflito"));
  EXPECT_EQ(E().CDSParametro->RecordCount(), 2);
}

// A code taken by another user's rule is no lost commit of ours: after a lost connection the new
// rule is saved under the next free code, which the message names.
TEST_F(EditorRecuperacao, CodigoTomadoPorOutraRegraDepoisDeUmCorteDaOProximoCodigo) {
  NovaRegra(QStringLiteral("Minha"));
  const long antes = Escreve([&] { ASSERT_TRUE(E().ValidarCampos()); });
  Relay().CutAtClientWrite(static_cast<int>(antes) + 1, CutPoint::BeforeRequest);
  testsupport::AnswerErrorDialog(&detalhes_, [this] {
    editor_->Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra) values (2, 'Outro', 'Dele')"));
    Relay().Restore();
  });
  E().BitBtnGravarClick();
  EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{QStringLiteral("A Regra foi Cadastrada com sucesso com o código 3!")});
  EXPECT_EQ(Regras(), (QStringList{QStringLiteral("1|Pedido|Guardada|antes"), QStringLiteral("2|Outro|Dele|<null>"),
                                   QStringLiteral("3|Pedido|Minha|nova")}));
  EXPECT_TRUE(Rows(QStringLiteral("select * from RegraFormularioParametro where CodRegra = 2")).isEmpty());
  EXPECT_EQ(Rows(QStringLiteral("select NomeParametro from RegraFormularioParametro where CodRegra = 3 order by 1")),
            (QStringList{QStringLiteral("CodCliente"), QStringLiteral("Total")}));
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("0"));
}

}  // namespace
