// Rounds of a user's work in the real rule editor, offscreen, against the private server behind the
// loopback relay, while the link is cut at random moments: by a thread at random times (inside or
// outside the work), and by a cut armed on a random client write of a save or a delete (its
// statements, its commit's request or its commit's answer); now and then the server is killed
// between two actions and started again once the user's retries keep failing. The user types into
// the editor's controls and uses its handlers: new rule, parameters added, changed and removed,
// save, load by code, the rule browser, delete. Every database-error dialog is answered with retry
// once the link is back. After each save or delete the database is compared with what the screen
// said (a success shown for work not stored, a failure shown for work stored); at the end it must
// hold exactly the rules the rounds meant to leave.
//
// Prints "cuts=N recovered=N lost=N duplicated=N orphaned=N false_success=N false_failure=N";
// rounds: ZORV_SOAK_ROUNDS (40), random seed: ZORV_SOAK_SEED (drawn and printed when unset);
// ZORV_SOAK_VERBOSE prints every operation that met a dialog or an error.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "controls/TAdvEditP.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/DBGrids.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/ConsultaRegraFormulario.h"
#include "rules/URegraFormulario.h"
#include "support/RandomCuts.h"
#include "support/RelayedEditor.h"
#include "support/ScriptedUi.h"

namespace {

using testsupport::ScriptedUi;
using CutPoint = testsupport::TcpRelay::CutPoint;

// Presses of "&Gravar" or "&Excluir" for one piece of work before the soak gives up on it.
constexpr int kTentativas = 5;

struct Regra {
  QString programa;
  QString nome;
  QString observacoes;
  std::map<QString, QString> parametros;  // NomeParametro -> DadosParametro
  bool operator==(const Regra&) const = default;
};

class Soak : public testing::Test {
 protected:
  void SetUp() override {
    seed_ = testsupport::SoakSeed();
    rng_.seed(seed_);
    editor_ = std::make_unique<testsupport::RelayedEditor>();
    ScriptedUi().boxes.clear();
    ScriptedUi().dialogs.clear();
    AnswerEveryDialog();
  }
  void TearDown() override {
    // The cuts go before the editor: stopping them restores the relay, which the editor owns.
    cortes_.reset();
    editor_.reset();
  }

  rules::TFormCadastroRegraFormulario& E() { return editor_->Editor(); }
  testsupport::TcpRelay& Relay() { return editor_->Relay(); }

  int Sorteio(int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(rng_); }
  bool Chance(int percent) { return Sorteio(1, 100) <= percent; }

  // One handler for every modal dialog, the nested ones too: it leaves the next handler in place
  // before it acts. The database-error dialog is answered with retry once the link is back; the
  // rule browser chooses the rule the round asked for.
  void AnswerEveryDialog() {
    ScriptedUi().modalHandlers.push_back([this](QDialog* dialog) {
      AnswerEveryDialog();
      if (qobject_cast<dataaccess::TFormTrataErroConexao*>(dialog)) {
        ++dialogos_;
        RestaurarLink();
        // Reconnects keep failing with the link back: the server itself may have died under the
        // cuts (it has been seen to abort), and the user's administrator starts it again.
        if (++seguidos_ % 3 == 0 && !editor_->ServerAnswers()) {
          ++reinicios_;
          const QString saida = editor_->RestartServer();
          std::printf("soak: the server had died (%s); started again\n", qPrintable(saida));
        }
        const bool desistir = seguidos_ > 60;
        if (desistir) {
          ADD_FAILURE() << "the database stays out of reach after " << seguidos_ << " retries";
          desistir_ = true;
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(desistir ? QStringLiteral("BitBtnFecharSistema")
                                                                   : QStringLiteral("BitBtnTentarNovamente")),
                          Qt::LeftButton);
        return dialog->result();
      }
      if (auto* consulta = qobject_cast<rules::TFormConsultaRegraFormulario*>(dialog)) return Escolher(consulta);
      ADD_FAILURE() << "unexpected dialog " << dialog->metaObject()->className();
      dialog->reject();
      return dialog->result();
    });
  }
  void RestaurarLink() {
    if (cortes_) cortes_->Restore();
    else Relay().Restore();
  }

  // The browser lists every stored rule; the one the round wants is picked as a double click does.
  int Escolher(rules::TFormConsultaRegraFormulario* consulta) {
    dataset::TDBGrid* grid = consulta->DBGridConsulta();
    std::map<int, bool> listadas;
    int linha = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
      const int codigo = grid->model()->index(r, 0).data().toInt();
      listadas[codigo] = true;
      if (codigo == escolher_) linha = r;
    }
    if (listadas.size() != pretendidas_.size()) ++listagensErradas_;
    if (linha < 0) {
      consulta->reject();
      return consulta->result();
    }
    grid->setCurrentIndex(grid->model()->index(linha, 0));
    consulta->DBGridConsultaDblClick();
    return consulta->result();
  }

  // ---- Typing into the editor ----

  static void Digitar(QWidget* w, const QString& text) {
    w->setFocus();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &release);
    }
  }
  static void Substituir(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Digitar(edit, text);
  }
  static void SubstituirMemo(ui::TMemo* memo, const QString& text) {
    memo->setFocus();
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    Digitar(memo, text);
  }
  void IncluirParametro(const QString& nome, int tipo, const QString& objeto, bool retorna) {
    Substituir(E().EditNomeParametro(), nome);
    E().ComboBoxTipoParametro()->setCurrentIndex(tipo);
    Substituir(E().EditNomeObjeto(), objeto);
    E().CheckBox("CheckBoxFlagRetornaValor")->setChecked(retorna);
    E().BitBtnIncluirParametroClick();
  }
  bool SelecionarParametro(const QString& nome) {
    dataset::TDBGrid* grid = E().DBGridParametros();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data().toString() == nome) {
        grid->setCurrentIndex(grid->model()->index(r, 0));
        return true;
      }
    return false;
  }
  static QString Dados(int tipo, const QString& objeto, bool retorna) {
    rules::DadosParametro d;
    d.TipoParametro = tipo >= 0 ? rules::TiposParametro().value(tipo) : QString();
    d.NomeObjeto = objeto;
    d.FlagRetornaValor = retorna ? QStringLiteral("Sim") : QString();
    return rules::EscreverDadosParametro(d);
  }

  // What the screen shows of the rule.
  Regra NaTela() {
    Regra r{E().EditPrograma()->text(), E().EditNomeRegra()->text(), E().MemoObservacoes()->toPlainText(), {}};
    dataset::TClientDataSet* lista = E().CDSParametro;
    for (int linha = 0; linha < lista->RecordCount(); ++linha) {
      rules::DadosParametro d{lista->CellText(linha, 1), lista->CellText(linha, 2), lista->CellText(linha, 3)};
      r.parametros[lista->CellText(linha, 0)] = rules::EscreverDadosParametro(d);
    }
    return r;
  }
  // What the database holds of a rule (straight from the server); none when it is not stored.
  std::optional<Regra> NoBanco(int codigo) {
    const QStringList linhas = editor_->Rows(
        QStringLiteral("select Programa, NomeRegra, Observacoes from RegraFormulario where CodRegra = %1").arg(codigo));
    if (linhas.isEmpty()) return std::nullopt;
    const QStringList v = linhas[0].split(QLatin1Char('|'));
    Regra r{v.value(0), v.value(1), v.value(2) == QLatin1String("<null>") ? QString() : v.value(2), {}};
    for (const QString& p : editor_->Rows(QStringLiteral(
             "select NomeParametro, DadosParametro from RegraFormularioParametro where CodRegra = %1").arg(codigo))) {
      const int bar = p.indexOf(QLatin1Char('|'));
      r.parametros[p.left(bar)] = p.mid(bar + 1);
    }
    return r;
  }

  // ---- The user's actions ----

  // Runs a handler as a press of its button does; what escapes it is what the user would see in
  // the application's error box.
  template <class Fn>
  bool Executar(const char* acao, Fn fn) {
    seguidos_ = 0;
    try {
      fn();
      return true;
    } catch (const sysutils::Exception& e) {
      ++errosNaJanela_;
      if (verbose_) std::printf("soak: %s raised %s: %s\n", acao, qPrintable(e.ClassName()), qPrintable(e.Message()));
      return false;
    }
  }

  void Carregar(int codigo) {
    const int dialogos = dialogos_;
    Executar("cancel", [&] { E().BitBtnCancelarClick(); });
    if (Chance(50)) {
      Executar("load", [&] {
        Substituir(E().EditCodRegra(), QString::number(codigo));
        E().EditCodRegraExit();
      });
    } else {
      escolher_ = codigo;
      Executar("browse", [&] { E().BitBtnConsultaClick(); });
    }
    if (!(NaTela() == pretendidas_[codigo]) || E().EditCodRegra()->advGetInteiro() != codigo) ++leiturasErradas_;
    if (dialogos_ > dialogos) ++recuperadas_;
  }

  // Arms a cut on a random client write of the work, half of the time.
  void ArmarCorte() {
    if (Chance(50)) {
      Relay().CutAtClientWrite(Sorteio(1, 24), Chance(50) ? CutPoint::BeforeRequest : CutPoint::AfterAnswer);
    } else {
      Relay().Disarm();
    }
  }
  void Desarmar() {
    if (Relay().ArmedCutFell()) ++cortesArmados_;
    Relay().Disarm();
    Relay().CutAtClientWrite(0, CutPoint::BeforeRequest);  // clears "fell" for the next one
    RestaurarLink();
  }

  // "&Gravar" until the screen says it is done; checked against the database each time.
  void Gravar(int codigo, const Regra& regra, bool nova) {
    const int dialogos = dialogos_;
    const QString sucesso =
        nova ? QStringLiteral("A Regra foi Cadastrada com sucesso!") : QStringLiteral("A Regra foi Alterada com sucesso!");
    for (int vez = 1; vez <= kTentativas; ++vez) {
      ScriptedUi().boxes.clear();
      ArmarCorte();
      Executar("save", [&] { E().BitBtnGravarClick(); });
      Desarmar();
      const bool gravada = NoBanco(codigo) == regra;
      const bool mostrouSucesso = ScriptedUi().BoxTexts() == QStringList{sucesso};
      if (mostrouSucesso) {
        if (!gravada) ++falsoSucesso_;
        break;
      }
      if (verbose_) std::printf("soak: save of %d showed %s\n", codigo, qPrintable(ScriptedUi().BoxTexts().join('/')));
      if (gravada) {
        ++falsaFalha_;
        break;
      }
    }
    if (dialogos_ > dialogos) ++recuperadas_;
  }

  // "&Excluir" and Yes until the screen is cleared without an error.
  void Excluir(int codigo) {
    const int dialogos = dialogos_;
    for (int vez = 1; vez <= kTentativas; ++vez) {
      ScriptedUi().boxes.clear();
      ScriptedUi().boxAnswers.push_back(ui::mrYes);
      ArmarCorte();
      Executar("delete", [&] { E().BitBtnExcluirClick(); });
      Desarmar();
      const bool excluida = !NoBanco(codigo).has_value();
      const bool limpou = ScriptedUi().boxes.size() == 1 && E().EditCodRegra()->advGetInteiro() == 0;
      if (limpou) {
        if (!excluida) ++falsoSucesso_;
        break;
      }
      if (verbose_) std::printf("soak: delete of %d showed %s\n", codigo, qPrintable(ScriptedUi().BoxTexts().join('/')));
      if (excluida) {
        ++falsaFalha_;
        break;
      }
    }
    if (dialogos_ > dialogos) ++recuperadas_;
  }

  void NovaRegra(int rodada) {
    Executar("new", [&] { E().BitBtnNovoClick(); });
    const int codigo = E().EditCodRegra()->advGetInteiro();
    Regra regra{QStringLiteral("PROG%1").arg(rodada % 7), QStringLiteral("Regra %1").arg(rodada),
                QStringLiteral("rodada %1 com 'aspas'").arg(rodada), {}};
    Digitar(E().EditPrograma(), regra.programa);
    Digitar(E().EditNomeRegra(), regra.nome);
    Digitar(E().MemoObservacoes(), regra.observacoes);
    Digitar(E().EditMensagemValidacao(), QStringLiteral("Produto inexistente"));
    Digitar(E().MemoComandoSQL(), QStringLiteral("Select 1 From Produto Where Codigo = :Codigo"));
    E().CheckBox("CheckBoxAntesGravar")->setChecked(true);
    E().CheckBox("CheckBoxInclusao")->setChecked(true);
    E().CheckBox("CheckBoxAtivar")->setChecked(true);
    const int quantos = Sorteio(1, 4);
    for (int i = 1; i <= quantos; ++i) {
      const int tipo = Sorteio(0, 3);
      IncluirParametro(QStringLiteral("Param%1").arg(i), tipo, QStringLiteral("Edit%1").arg(i), i == 1);
      regra.parametros[QStringLiteral("Param%1").arg(i)] = Dados(tipo, QStringLiteral("Edit%1").arg(i), i == 1);
    }
    Gravar(codigo, regra, true);
    pretendidas_[codigo] = regra;
  }

  // The loaded rule changed: a new remark, one parameter changed, one removed, one added.
  void Alterar(int codigo, int rodada) {
    Regra regra = pretendidas_[codigo];
    regra.observacoes = QStringLiteral("alterada na rodada %1").arg(rodada);
    SubstituirMemo(E().MemoObservacoes(), regra.observacoes);
    const QString mudado = regra.parametros.begin()->first;
    if (SelecionarParametro(mudado)) {
      E().DBGridParametrosDblClick();
      const int tipo = Sorteio(0, 3);
      E().ComboBoxTipoParametro()->setCurrentIndex(tipo);
      Substituir(E().EditNomeObjeto(), QStringLiteral("EditAlterado%1").arg(rodada));
      const bool retorna = E().CheckBox("CheckBoxFlagRetornaValor")->isChecked();
      E().BitBtnIncluirParametroClick();
      regra.parametros[mudado] = Dados(tipo, QStringLiteral("EditAlterado%1").arg(rodada), retorna);
    }
    if (regra.parametros.size() > 1) {
      const QString removido = std::prev(regra.parametros.end())->first;
      if (SelecionarParametro(removido)) {
        E().BitBtnExcluirParametroClick();
        regra.parametros.erase(removido);
      }
    }
    const QString novo = QStringLiteral("Novo%1").arg(rodada);
    IncluirParametro(novo, 2, QStringLiteral("EditNovo"), false);
    regra.parametros[novo] = Dados(2, QStringLiteral("EditNovo"), false);
    Gravar(codigo, regra, false);
    pretendidas_[codigo] = regra;
  }

  int Qualquer() {
    auto it = pretendidas_.begin();
    std::advance(it, Sorteio(0, static_cast<int>(pretendidas_.size()) - 1));
    return it->first;
  }

  unsigned seed_ = 0;
  std::mt19937 rng_;
  std::unique_ptr<testsupport::RelayedEditor> editor_;
  std::unique_ptr<testsupport::RandomCuts> cortes_;
  std::map<int, Regra> pretendidas_;
  int escolher_ = 0;
  int dialogos_ = 0;
  int seguidos_ = 0;  // dialogs in a row within one action
  int reinicios_ = 0;
  int mortes_ = 0;
  bool desistir_ = false;
  int recuperadas_ = 0;
  int cortesArmados_ = 0;
  int falsoSucesso_ = 0;
  int falsaFalha_ = 0;
  int errosNaJanela_ = 0;
  int leiturasErradas_ = 0;
  int listagensErradas_ = 0;
  const bool verbose_ = qEnvironmentVariableIsSet("ZORV_SOAK_VERBOSE");
};

TEST_F(Soak, RoundsOfTheEditorsWorkUnderRandomCutsLeaveExactlyTheIntendedRules) {
  const int rounds = testsupport::SoakRounds(40);
  std::printf("soak: rounds=%d seed=%u\n", rounds, seed_);
  std::fflush(stdout);
  // Short outages: the dialog's own countdown never matters here.
  cortes_ = std::make_unique<testsupport::RandomCuts>(Relay(), seed_ ^ 0x5eedu);
  for (int r = 1; r <= rounds && !HasFatalFailure() && !desistir_; ++r) {
    SCOPED_TRACE(testing::Message() << "round " << r);
    // Now and then the server dies between two actions.
    if (Chance(3)) {
      editor_->Server().Kill();
      ++mortes_;
    }
    if (!pretendidas_.empty() && Chance(30)) {
      const int codigo = Qualquer();
      Carregar(codigo);
      Alterar(codigo, r);
    } else {
      NovaRegra(r);
    }
    if (!pretendidas_.empty() && Chance(45)) {
      const int codigo = Qualquer();
      Carregar(codigo);
      Excluir(codigo);
      pretendidas_.erase(codigo);
    }
    if (!pretendidas_.empty()) Carregar(Qualquer());
    Executar("cancel", [&] { E().BitBtnCancelarClick(); });
  }
  cortes_->Stop();
  Relay().Disarm();
  Relay().Restore();

  // What the database holds, read straight from the server.
  std::map<int, Regra> guardadas;
  std::map<QString, int> porIdentidade;
  for (const QString& linha : editor_->Rows(QStringLiteral("select CodRegra from RegraFormulario"))) {
    const int codigo = linha.toInt();
    guardadas[codigo] = *NoBanco(codigo);
    porIdentidade[guardadas[codigo].programa + QLatin1Char('\n') + guardadas[codigo].nome] += 1;
  }
  int lost = 0, duplicated = 0, stale = 0;
  for (const auto& [codigo, regra] : pretendidas_) {
    auto it = guardadas.find(codigo);
    if (it == guardadas.end() || !(it->second == regra)) ++lost;
  }
  for (const auto& [identidade, quantas] : porIdentidade) duplicated += quantas - 1;
  for (const auto& [codigo, regra] : guardadas)
    if (pretendidas_.count(codigo) == 0) ++stale;
  const int orphaned = editor_
                           ->Rows(QStringLiteral("select count(*) from RegraFormularioParametro p where not exists "
                                                 "(select 1 from RegraFormulario r where r.CodRegra = p.CodRegra)"))
                           .value(0)
                           .toInt();
  const int cuts = cortes_->Cuts() + cortesArmados_;

  std::printf("cuts=%d recovered=%d lost=%d duplicated=%d orphaned=%d false_success=%d false_failure=%d\n", cuts,
              recuperadas_, lost, duplicated, orphaned, falsoSucesso_, falsaFalha_);
  std::printf(
      "soak: dialogs=%d timed-cuts=%d armed-cuts=%d server-kills=%d server-restarts=%d errors-in-window=%d "
      "wrong-loads=%d wrong-listings=%d stale=%d rules=%zu\n",
      dialogos_, cortes_->Cuts(), cortesArmados_, mortes_, reinicios_, errosNaJanela_, leiturasErradas_,
      listagensErradas_, stale, pretendidas_.size());
  std::fflush(stdout);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(orphaned, 0);
  EXPECT_EQ(falsoSucesso_, 0);
  EXPECT_EQ(falsaFalha_, 0);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(errosNaJanela_, 0);
  EXPECT_EQ(leiturasErradas_, 0);
  EXPECT_EQ(listagensErradas_, 0);
  EXPECT_GT(cuts, 0);
  EXPECT_GT(recuperadas_, 0);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
}

}  // namespace
