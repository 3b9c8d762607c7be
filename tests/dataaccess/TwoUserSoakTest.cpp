// Two users at once, at random: two real rule editors (offscreen) on one database of the private
// server, each on an attachment of its own behind a relay of its own, both links cut at random
// moments, and cuts armed on random client writes of the acting user's saves and deletes. Each
// round one user creates a rule, or loads a rule of the shared set and changes and saves it or
// deletes it; often the other user has changed, deleted or saved the same rule (or taken the same
// new code or names) in between. Every "Conflito" box is answered at random, every
// database-error dialog with retry once the links are back. After every operation the database is
// compared with what the screens were told.
//
// Prints "two_user_rounds=N conflicts=N overwritten_unseen=N wrong_deletes=N orphans=N
// duplicates=N lost=N": overwritten_unseen counts saves that replaced, without a box, a version
// their user never loaded; wrong_deletes, deletes that removed such a version; lost, rules whose
// stored form differs from what the screens were told. Rounds: ZORV_SOAK_ROUNDS (30); seed:
// ZORV_SOAK_SEED (drawn and printed when unset); ZORV_SOAK_VERBOSE prints every surprise.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

#include "controls/TAdvEditP.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "platform/dataset/DBClient.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegra.h"
#include "support/RandomCuts.h"
#include "support/RelayedEditor.h"
#include "support/ScriptedUi.h"

namespace {

using rules::TFormCadastroRegraFormulario;
using testsupport::ScriptedUi;
using CutPoint = testsupport::TcpRelay::CutPoint;

// A rule as the screens and the database show it: its texts and its parameters by name.
struct Regra {
  QString programa;
  QString nome;
  QString observacoes;
  QString mensagem;
  std::map<QString, QString> parametros;
  bool operator==(const Regra&) const = default;
};

const QString kConflito = QStringLiteral("Conflito");

class DoisUsuariosSoak : public testing::Test {
 protected:
  void SetUp() override {
    seed_ = testsupport::SoakSeed();
    rng_.seed(seed_);
    base_ = std::make_unique<testsupport::RelayedEditor>();
    editores_[0] = &base_->Editor();
    editores_[1] = &base_->SecondEditor();
    relays_[0] = &base_->Relay();
    relays_[1] = &base_->SecondRelay();
    ScriptedUi().boxes.clear();
    ScriptedUi().dialogs.clear();
    AnswerEveryDialog();
    ScriptedUi().customBoxHandler = [this](const testsupport::ShownBox& caixa) {
      resposta_ = caixa.captions.value(Sorteio(0, static_cast<int>(caixa.captions.size()) - 1));
      return testsupport::BoxAnswer(resposta_);
    };
  }
  void TearDown() override {
    for (auto& c : cortes_)
      if (c) c->Stop();
    base_.reset();
  }

  int Sorteio(int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(rng_); }
  bool Chance(int percent) { return Sorteio(1, 100) <= percent; }

  // Every database-error dialog, nested ones too: retry once both links are back.
  void AnswerEveryDialog() {
    ScriptedUi().modalHandlers.push_back([this](QDialog* dialog) {
      AnswerEveryDialog();
      if (!qobject_cast<dataaccess::TFormTrataErroConexao*>(dialog)) {
        ADD_FAILURE() << "unexpected dialog " << dialog->metaObject()->className();
        dialog->reject();
        return dialog->result();
      }
      ++dialogos_;
      for (int i = 0; i < 2; ++i) cortes_[i] ? cortes_[i]->Restore() : relays_[i]->Restore();
      const bool desistir = ++seguidos_ > 60;
      if (desistir) ADD_FAILURE() << "the database stays out of reach";
      desistir_ = desistir_ || desistir;
      QTest::mouseClick(dialog->findChild<QPushButton*>(desistir ? QStringLiteral("BitBtnFecharSistema")
                                                                 : QStringLiteral("BitBtnTentarNovamente")),
                        Qt::LeftButton);
      return dialog->result();
    });
  }

  TFormCadastroRegraFormulario& E(int u) { return *editores_[u]; }

  // What a screen shows of its rule.
  Regra NaTela(int u) {
    TFormCadastroRegraFormulario& e = E(u);
    Regra r{e.EditPrograma()->text(), e.EditNomeRegra()->text(), e.MemoObservacoes()->toPlainText(),
            e.EditMensagemValidacao()->text(), {}};
    for (const rules::TParametroGravado& p : e.RegraDaTela().parametros) r.parametros[p.nome] = p.dados;
    return r;
  }
  // What the database holds, straight from the server.
  std::map<int, Regra> NoBanco() {
    std::map<int, Regra> regras;
    for (const QString& linha : base_->Rows(QStringLiteral(
             "select CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao from RegraFormulario"))) {
      const QStringList v = linha.split(QLatin1Char('|'));
      auto texto = [&v](int i) { return v.value(i) == QLatin1String("<null>") ? QString() : v.value(i); };
      regras[v.value(0).toInt()] = Regra{texto(1), texto(2), texto(3), texto(4), {}};
    }
    for (const QString& linha : base_->Rows(QStringLiteral(
             "select CodRegra, NomeParametro, DadosParametro from RegraFormularioParametro"))) {
      const QStringList v = linha.split(QLatin1Char('|'));
      auto it = regras.find(v.value(0).toInt());
      if (it != regras.end()) it->second.parametros[v.value(1)] = v.value(2);
    }
    return regras;
  }

  // Runs a handler as a press of its button; what escapes it is what the application's error box
  // would show.
  template <class Fn>
  void Executar(const char* acao, Fn fn) {
    seguidos_ = 0;
    try {
      fn();
    } catch (const sysutils::Exception& e) {
      Relatar(acao, e.Message());
    }
  }
  void Relatar(const char* acao, const QString& texto) {
    ++surpresas_;
    if (verbose_) std::printf("two-user soak: %s: %s\n", acao, qPrintable(texto));
  }

  void Carregar(int u, int codigo) {
    Executar("load", [&] {
      E(u).BitBtnCancelarClick();
      E(u).EditCodRegra()->advSetInteiro(codigo);
      E(u).EditCodRegraExit();
    });
    // What this user saw: the rule as the screens were told it is stored.
    auto it = modelo_.find(codigo);
    vista_[u] = it == modelo_.end() ? std::nullopt : std::optional<Regra>(it->second);
    if (vista_[u] && !(NaTela(u) == *vista_[u])) Relatar("load", QStringLiteral("the screen shows another rule"));
  }
  void IncluirParametro(int u, const QString& nome, int tipo) {
    E(u).EditNomeParametro()->setText(nome);
    E(u).ComboBoxTipoParametro()->setCurrentIndex(tipo);
    E(u).EditNomeObjeto()->setText(QStringLiteral("Edt") + nome);
    E(u).BitBtnIncluirParametroClick();
  }
  // The loaded rule changed on screen: remarks, message, one parameter removed, one added.
  void Mudar(int u, int rodada) {
    TFormCadastroRegraFormulario& e = E(u);
    e.MemoObservacoes()->setPlainText(QStringLiteral("usuário %1, rodada %2").arg(u).arg(rodada));
    if (Chance(50)) e.EditMensagemValidacao()->setText(QStringLiteral("mensagem %1").arg(rodada));
    if (e.CDSParametro->RecordCount() > 1 && Chance(50)) {
      e.CDSParametro->SetRecNo(Sorteio(1, e.CDSParametro->RecordCount()));
      e.BitBtnExcluirParametroClick();
    }
    IncluirParametro(u, QStringLiteral("U%1R%2").arg(u).arg(rodada), Sorteio(0, 3));
  }
  void NovaNaTela(int u, const QString& programa, const QString& nome) {
    Executar("new", [&] { E(u).BitBtnNovoClick(); });
    E(u).EditPrograma()->setText(programa);
    E(u).EditNomeRegra()->setText(nome);
    E(u).MemoObservacoes()->setPlainText(QStringLiteral("nova"));
    E(u).EditMensagemValidacao()->setText(QStringLiteral("msg"));
    for (int i = 1, n = Sorteio(1, 3); i <= n; ++i) IncluirParametro(u, QStringLiteral("P%1").arg(i), Sorteio(0, 3));
  }

  // Arms a cut on a random client write of the acting user's work, half of the time.
  void Armar(int u) {
    if (Chance(50)) relays_[u]->CutAtClientWrite(Sorteio(1, 20), Chance(50) ? CutPoint::BeforeRequest : CutPoint::AfterAnswer);
  }
  void Desarmar(int u) {
    if (relays_[u]->ArmedCutFell()) ++cortesArmados_;
    relays_[u]->Disarm();
    relays_[u]->CutAtClientWrite(0, CutPoint::BeforeRequest);  // clears "fell" for the next one
    cortes_[u] ? cortes_[u]->Restore() : relays_[u]->Restore();
  }

  void ContarConflitos() {
    for (const testsupport::ShownBox& b : ScriptedUi().boxes) conflitos_ += b.title == kConflito ? 1 : 0;
  }

  // "&Gravar", then what the screen said is set against what this user had seen.
  void Gravar(int u) {
    const Regra tela = NaTela(u);
    const int codigo = E(u).EditCodRegra()->advGetInteiro();
    const bool nova = E(u).RegraNova;
    ScriptedUi().boxes.clear();
    resposta_.clear();
    Armar(u);
    Executar("save", [&] { E(u).BitBtnGravarClick(); });
    Desarmar(u);
    ContarConflitos();
    const QStringList caixas = ScriptedUi().BoxTexts();
    if (verbose_) std::printf("two-user soak: user %d saved %d: %s\n", u, codigo, qPrintable(caixas.join(QLatin1Char('/'))));
    static const QRegularExpression comCodigo(QStringLiteral("^A Regra foi Cadastrada com sucesso com o código (\\d+)!$"));
    const QString ultima = caixas.value(caixas.size() - 1);
    if (ultima == QLatin1String("A Regra foi Alterada com sucesso!")) {
      // Replacing a version this user never saw is only right when the user chose to overwrite.
      auto antes = modelo_.find(codigo);
      const bool viu = vista_[u] && antes != modelo_.end() && antes->second == *vista_[u];
      if (!viu && resposta_ != QLatin1String("&Sobrescrever")) ++sobrescritasSemVer_;
      modelo_[codigo] = tela;
    } else if (ultima == QLatin1String("A Regra foi Cadastrada com sucesso!")) {
      if (!nova || modelo_.count(codigo)) Relatar("save", QStringLiteral("a new rule under a taken code"));
      modelo_[codigo] = tela;
    } else if (const auto m = comCodigo.match(ultima); m.hasMatch()) {
      modelo_[m.captured(1).toInt()] = tela;
    } else if (resposta_ == QLatin1String("&Recarregar")) {
      vista_[u] = modelo_.count(codigo) ? std::optional<Regra>(modelo_[codigo]) : std::nullopt;
    }
  }

  // "&Excluir" and Yes; a "Conflito" box is answered at random.
  void Excluir(int u) {
    const int codigo = E(u).EditCodRegra()->advGetInteiro();
    ScriptedUi().boxes.clear();
    resposta_.clear();
    ScriptedUi().boxAnswers.push_back(ui::mrYes);
    Armar(u);
    Executar("delete", [&] { E(u).BitBtnExcluirClick(); });
    Desarmar(u);
    ContarConflitos();
    const bool limpa = E(u).EditCodRegra()->advGetInteiro() == 0;
    if (verbose_)
      std::printf("two-user soak: user %d deleted %d: %s\n", u, codigo, qPrintable(ScriptedUi().BoxTexts().join(QLatin1Char('/'))));
    const bool erro = !ScriptedUi().boxes.empty() && ScriptedUi().boxes.back().title == QLatin1String("Erro");
    if (!limpa || erro) return;
    auto antes = modelo_.find(codigo);
    const bool viu = antes == modelo_.end() || (vista_[u] && antes->second == *vista_[u]);
    if (!viu && resposta_ != QLatin1String("&Excluir Mesmo Assim")) ++exclusoesErradas_;
    modelo_.erase(codigo);
  }

  // The database against what the screens were told, after every operation. A difference is
  // counted once: the model then takes what is stored.
  void Comparar(const char* depois) {
    const std::map<int, Regra> banco = NoBanco();
    if (banco != modelo_) {
      ++perdidas_;
      if (verbose_) std::printf("two-user soak: after %s the database differs from the screens\n", depois);
      modelo_ = banco;
    }
    std::map<QString, int> nomes;
    for (const auto& [codigo, regra] : banco) nomes[regra.programa + QLatin1Char('\n') + regra.nome] += 1;
    for (const auto& [nome, quantas] : nomes) duplicadas_ = std::max(duplicadas_, quantas - 1);
    orfaos_ = std::max(orfaos_, base_->Rows(QStringLiteral(
                                                "select count(*) from RegraFormularioParametro p where not exists "
                                                "(select 1 from RegraFormulario r where r.CodRegra = p.CodRegra)"))
                                    .value(0)
                                    .toInt());
  }

  int Qualquer() {
    auto it = modelo_.begin();
    std::advance(it, Sorteio(0, static_cast<int>(modelo_.size()) - 1));
    return it->first;
  }

  // The other user works on the rule this one has loaded: changes it, saves it unchanged, or
  // deletes it.
  void Interferir(int o, int codigo, int rodada) {
    Carregar(o, codigo);
    const int escolha = Sorteio(1, 3);
    if (escolha == 1) Mudar(o, rodada);
    if (escolha == 3) {
      Excluir(o);
    } else {
      Gravar(o);
    }
    Comparar("the other user's work");
  }

  unsigned seed_ = 0;
  std::mt19937 rng_;
  std::unique_ptr<testsupport::RelayedEditor> base_;
  TFormCadastroRegraFormulario* editores_[2] = {};
  testsupport::TcpRelay* relays_[2] = {};
  std::unique_ptr<testsupport::RandomCuts> cortes_[2];
  std::map<int, Regra> modelo_;
  std::optional<Regra> vista_[2];
  QString resposta_;
  int conflitos_ = 0, dialogos_ = 0, seguidos_ = 0, cortesArmados_ = 0, surpresas_ = 0;
  int sobrescritasSemVer_ = 0, exclusoesErradas_ = 0, perdidas_ = 0, duplicadas_ = 0, orfaos_ = 0;
  bool desistir_ = false;
  const bool verbose_ = qEnvironmentVariableIsSet("ZORV_SOAK_VERBOSE");
};

TEST_F(DoisUsuariosSoak, NenhumaSequenciaPerdeDuplicaOuOrfanaUmaRegra) {
  const int rodadas = testsupport::SoakRounds(30);
  std::printf("two-user soak: rounds=%d seed=%u\n", rodadas, seed_);
  std::fflush(stdout);
  for (int i = 0; i < 2; ++i) cortes_[i] = std::make_unique<testsupport::RandomCuts>(*relays_[i], seed_ ^ (0x5eedu + i));
  int r = 1;
  for (; r <= rodadas && !HasFatalFailure() && !desistir_; ++r) {
    SCOPED_TRACE(testing::Message() << "round " << r);
    const int u = Sorteio(0, 1), o = 1 - u;
    if (modelo_.size() < 3 || Chance(35)) {
      // A new rule; the other user may take the same code, or the same names, first.
      const QString programa = QStringLiteral("PROG%1").arg(r % 3);
      const QString nome = QStringLiteral("Regra %1").arg(r);
      NovaNaTela(u, programa, nome);
      if (Chance(40)) {
        NovaNaTela(o, programa, Chance(50) ? nome : QStringLiteral("Regra %1 do outro").arg(r));
        Gravar(o);
        Comparar("the other user's new rule");
      }
      Gravar(u);
      Comparar("a new rule");
    } else if (Chance(60)) {
      const int codigo = Qualquer();
      Carregar(u, codigo);
      Mudar(u, r);
      if (Chance(70)) Interferir(o, codigo, r);
      Gravar(u);
      Comparar("a save");
    } else {
      const int codigo = Qualquer();
      Carregar(u, codigo);
      if (Chance(70)) Interferir(o, codigo, r);
      Excluir(u);
      Comparar("a delete");
    }
    for (int e = 0; e < 2; ++e) Executar("cancel", [&] { E(e).BitBtnCancelarClick(); });
  }
  for (auto& c : cortes_) c->Stop();
  Comparar("the last round");

  std::printf("two_user_rounds=%d conflicts=%d overwritten_unseen=%d wrong_deletes=%d orphans=%d duplicates=%d lost=%d\n",
              r - 1, conflitos_, sobrescritasSemVer_, exclusoesErradas_, orfaos_, duplicadas_, perdidas_);
  std::printf("two-user soak: dialogs=%d timed-cuts=%d+%d armed-cuts=%d surprises=%d rules=%zu\n", dialogos_,
              cortes_[0]->Cuts(), cortes_[1]->Cuts(), cortesArmados_, surpresas_, modelo_.size());
  std::fflush(stdout);
  EXPECT_GT(conflitos_, 0);
  EXPECT_EQ(sobrescritasSemVer_, 0);
  EXPECT_EQ(exclusoesErradas_, 0);
  EXPECT_EQ(orfaos_, 0);
  EXPECT_EQ(duplicadas_, 0);
  EXPECT_EQ(perdidas_, 0);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
}

}  // namespace
