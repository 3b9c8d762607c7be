// Rounds of the rule tool's own work against the private server while a thread cuts the network at
// random moments: load a rule, save a rule with its parameters (new, or changed), delete a rule,
// browse. Every database-error dialog is answered with retry, the network restored first; saves
// and deletions are one transaction each and are done again after a failure, as the editor's user
// does. Afterwards the database must hold exactly what the rounds meant to leave there.
//
// Prints "cuts=N recovered=N lost=N duplicated=N orphaned=N"; rounds: ZORV_SOAK_ROUNDS (200),
// random seed: ZORV_SOAK_SEED (drawn and printed when unset); ZORV_SOAK_VERBOSE prints every failed
// attempt.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "RelayedSlot.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/sysutils/Exception.h"
#include "rules/URegraFormulario.h"
#include "rules/URegraSQL.h"
#include "support/ScriptedUi.h"

namespace {

using dataaccess::TClientDataSetZorv;
namespace sql = rules::sql;

// Attempts of one action before the soak gives up on it.
constexpr int kTentativas = 50;

struct Regra {
  QString programa;
  QString nome;
  QString observacoes;
  std::map<QString, QString> parametros;  // NomeParametro -> DadosParametro
};

// Cuts the relay at random moments and restores it a little later, on a thread of its own.
class CortesAleatorios {
 public:
  CortesAleatorios(testsupport::TcpRelay& relay, unsigned seed) : relay_(relay), rng_(seed) {
    thread_ = std::thread([this] { Run(); });
  }
  ~CortesAleatorios() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Restore();
  }
  void Restore() {
    std::lock_guard<std::mutex> lock(mutex_);
    relay_.Restore();
  }
  // Cuts that dropped at least one live connection.
  int Cuts() const { return cuts_.load(); }

 private:
  void Run() {
    std::uniform_int_distribution<int> pause(5, 80);
    std::uniform_int_distribution<int> outage(0, 20);
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng_)));
      if (stop_) break;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool live = relay_.Connections() > 0;
        relay_.Cut();
        if (live) ++cuts_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(outage(rng_)));
      Restore();
    }
  }

  testsupport::TcpRelay& relay_;
  std::mt19937 rng_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::thread thread_;
};

unsigned SeedFromEnvironment() {
  bool ok = false;
  const unsigned seed = qEnvironmentVariable("ZORV_SOAK_SEED").toUInt(&ok);
  return ok ? seed : std::random_device{}();
}

int RoundsFromEnvironment() {
  bool ok = false;
  const int rounds = qEnvironmentVariable("ZORV_SOAK_ROUNDS").toInt(&ok);
  return ok && rounds > 0 ? rounds : 200;
}

class Soak : public testing::Test {
 protected:
  void SetUp() override {
    comando_ = slot_.NewClientDataSet();
    consulta_ = slot_.NewClientDataSet();
    AnswerEveryDialog();
  }

  // Retry on every dialog, with the network back first; the next dialog is answered the same way.
  void AnswerEveryDialog() {
    testsupport::ScriptedUi().modalHandlers.push_back([this](QDialog* dialog) {
      ++dialogs_;
      cortes_->Restore();
      AnswerEveryDialog();
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtnTentarNovamente")), Qt::LeftButton);
      return dialog->result();
    });
  }

  driver::TSQLConnection& Conexao() { return slot_.Connection(); }

  void Abrir(TClientDataSetZorv* cds, const QStringList& lines) {
    cds->Close();
    cds->SetCommandText(sql::TextoDe(lines));
    cds->Open();
  }
  void Preparar(const QStringList& lines) {
    comando_->Close();
    comando_->SetCommandText(sql::TextoDe(lines));
  }

  // One action of the user, done again when it fails with a lost connection that reached it (in a
  // transaction, or while the rows of an open cursor were read), with a lock conflict left by the
  // dead attachment of a cut, or, after a lost connection, with a key violation: a commit whose
  // answer was lost can still land after the next attempt has looked for the rule, and the attempt
  // after that finds it. Any other error ends the soak.
  template <class Fn>
  void Acao(const char* what, Fn fn) {
    const int dialogsBefore = dialogs_;
    bool lostBefore = false;
    for (int attempt = 1;; ++attempt) {
      try {
        fn();
        break;
      } catch (const sysutils::Exception& e) {
        if (verbose_) std::printf("soak: %s, attempt %d: %s\n", what, attempt, qPrintable(e.Message()));
        const QString& m = e.Message();
        const bool lost = dataaccess::ErroDeConexao(m);
        // Outside a transaction the layer shows the dialog for every lost connection it sees; one
        // that still reaches the window was met after the cursor had been opened.
        if (lost && !transacaoIniciada_) ++lostAfterOpen_;
        DesfazerTransacao();
        const bool conflict = dataaccess::ErroDeDeadlock(m);
        const bool lateCommit = lostBefore && m.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY"));
        if ((!lost && !conflict && !lateCommit) || attempt == kTentativas)
          throw std::runtime_error(std::string(what) + ": " + m.toStdString());
        (lost ? repeatedLost_ : conflict ? repeatedConflict_ : lateCommits_) += 1;
        lostBefore = lostBefore || lost;
      }
    }
    if (lostBefore || dialogs_ > dialogsBefore) ++recovered_;
  }

  // As the editor starts its save: a lost connection before the transaction is open goes through
  // the layer's recovery like a statement.
  void IniciarTransacao() {
    driver::TSQLConnection* conexao = &Conexao();
    try {
      if (!conexao->Connected()) conexao->Open();
      conexao->StartTransaction();
    } catch (const sysutils::Exception& erro) {
      dataaccess::TrataErroBanco(erro, &slot_.Window(), conexao, [conexao] { conexao->StartTransaction(); });
    }
    if (!conexao->InTransaction()) throw std::runtime_error("no transaction after the recovery");
    transacaoIniciada_ = true;
  }

  void DesfazerTransacao() {
    transacaoIniciada_ = false;
    try {
      if (Conexao().InTransaction()) Conexao().Rollback();
    } catch (const sysutils::Exception&) {
      // The connection died with the transaction: the server drops its work.
      Conexao().Close();
    }
  }

  // ---- The actions ----

  void Carregar(int codigo, const Regra& esperada) {
    Acao("load", [&] {
      Abrir(comando_, sql::CarregarRegra(codigo));
      ASSERT_EQ(comando_->RecordCount(), 1) << codigo;
      EXPECT_EQ(comando_->FieldByName(QStringLiteral("Programa"))->AsString(), esperada.programa);
      EXPECT_EQ(comando_->FieldByName(QStringLiteral("NomeRegra"))->AsString(), esperada.nome);
      EXPECT_EQ(comando_->FieldByName(QStringLiteral("Observacoes"))->AsString(), esperada.observacoes);
      Abrir(comando_, sql::CarregarParametros(codigo));
      std::map<QString, QString> parametros;
      for (comando_->First(); !comando_->Eof(); comando_->Next())
        parametros[comando_->FieldByName(QStringLiteral("NomeParametro"))->AsString()] =
            comando_->FieldByName(QStringLiteral("DadosParametro"))->AsString();
      EXPECT_EQ(parametros, esperada.parametros) << codigo;
    });
  }

  int ProximoCodigo() {
    int codigo = 0;
    Acao("next code", [&] {
      Abrir(comando_, sql::ProximoCodigo());
      codigo = comando_->FieldByName(QStringLiteral("CodRegra"))->AsInteger();
    });
    return codigo != 0 ? codigo : 1;
  }

  // The editor's "&Gravar": for a new rule, no stored rule may have its program and name (which
  // also finds the rule when an earlier attempt's commit landed although its answer was lost);
  // then the rule row, each parameter (a lookup, then insert or update) and the removal of the
  // parameters taken out, in one transaction.
  void Gravar(int codigo, const Regra& regra, bool nova, const QStringList& removidos) {
    Acao("save", [&] {
      if (nova) {
        Abrir(comando_, sql::RegraDuplicada(regra.programa, regra.nome));
        if (!comando_->IsEmpty()) {
          ++landedCommits_;
          return;
        }
      }
      IniciarTransacao();
      Preparar(nova ? sql::InserirRegra() : sql::AlterarRegra());
      driver::TParams& p = comando_->Params();
      p.ParamByName(QStringLiteral("CodRegra")).SetAsInteger(codigo);
      p.ParamByName(QStringLiteral("Programa")).SetAsString(regra.programa);
      p.ParamByName(QStringLiteral("NomeRegra")).SetAsString(regra.nome);
      p.ParamByName(QStringLiteral("Observacoes")).SetAsString(regra.observacoes);
      p.ParamByName(QStringLiteral("ComandoSQL"))
          .SetAsMemo(QStringLiteral("Select 1 From Produto Where Codigo = :Codigo"));
      p.ParamByName(QStringLiteral("MensagemValidacao")).SetAsString(QStringLiteral("Produto inexistente"));
      p.ParamByName(QStringLiteral("AcaoValidacao")).SetAsInteger(rules::MontarAcao(true, true, false));
      p.ParamByName(QStringLiteral("FlagAtiva")).SetAsInteger(1);
      p.ParamByName(QStringLiteral("FlagResultadoObrigatorio")).SetAsInteger(0);
      p.ParamByName(QStringLiteral("DadosRegra")).SetAsMemo(QString());
      p.ParamByName(QStringLiteral("FlagComandoExecucao")).SetAsInteger(0);
      p.ParamByName(QStringLiteral("MomentoValidacao")).SetAsInteger(rules::MontarMomento(true, false));
      comando_->Execute();
      for (const auto& [nome, dados] : regra.parametros) {
        Abrir(comando_, sql::LocalizarParametro(codigo, nome));
        Preparar(comando_->IsEmpty() ? sql::InserirParametro() : sql::AlterarParametro());
        comando_->Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(codigo);
        comando_->Params().ParamByName(QStringLiteral("NomeParametro")).SetAsString(nome);
        comando_->Params().ParamByName(QStringLiteral("DadosParametro")).SetAsMemo(dados);
        comando_->Execute();
      }
      if (!removidos.isEmpty()) {
        Preparar(sql::ExcluirParametrosRemovidos(codigo, removidos));
        comando_->Execute();
      }
      Conexao().Commit();
      transacaoIniciada_ = false;
    });
  }

  // The editor's "&Excluir": the rule and its parameters in one transaction.
  void Excluir(int codigo) {
    Acao("delete", [&] {
      IniciarTransacao();
      Preparar(sql::ExcluirRegra(codigo));
      comando_->Execute();
      Preparar(sql::ExcluirParametrosDaRegra(codigo));
      comando_->Execute();
      Conexao().Commit();
      transacaoIniciada_ = false;
    });
  }

  // The rule browser: every stored rule.
  void Consultar(const std::map<int, Regra>& esperadas) {
    Acao("browse", [&] {
      Abrir(consulta_, sql::ConsultarRegras());
      std::set<int> codigos;
      for (consulta_->First(); !consulta_->Eof(); consulta_->Next())
        codigos.insert(consulta_->FieldByName(QStringLiteral("CodRegra"))->AsInteger());
      std::set<int> esperados;
      for (const auto& [codigo, regra] : esperadas) esperados.insert(codigo);
      EXPECT_EQ(codigos, esperados);
    });
  }

  static QString Dados(int tipo, const QString& objeto, bool retorna) {
    rules::DadosParametro d;
    d.TipoParametro = rules::TiposParametro().value(tipo % 4);
    d.NomeObjeto = objeto;
    d.FlagRetornaValor = retorna ? QStringLiteral("Sim") : QString();
    return rules::EscreverDadosParametro(d);
  }

  testsupport::RelayedSlot slot_;
  TClientDataSetZorv* comando_ = nullptr;
  TClientDataSetZorv* consulta_ = nullptr;
  std::unique_ptr<CortesAleatorios> cortes_;
  int dialogs_ = 0;
  int recovered_ = 0;
  int repeatedLost_ = 0;
  int repeatedConflict_ = 0;
  int landedCommits_ = 0;
  int lateCommits_ = 0;
  int lostAfterOpen_ = 0;
  bool transacaoIniciada_ = false;
  const bool verbose_ = qEnvironmentVariableIsSet("ZORV_SOAK_VERBOSE");
};

TEST_F(Soak, RoundsUnderRandomCutsLeaveExactlyTheIntendedRules) {
  const unsigned seed = SeedFromEnvironment();
  const int rounds = RoundsFromEnvironment();
  std::printf("soak: rounds=%d seed=%u\n", rounds, seed);
  std::fflush(stdout);
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(1, 100)(rng) <= percent; };
  auto pick = [&](const std::map<int, Regra>& regras) {
    auto it = regras.begin();
    std::advance(it, std::uniform_int_distribution<int>(0, static_cast<int>(regras.size()) - 1)(rng));
    return it->first;
  };

  std::map<int, Regra> pretendidas;
  cortes_ = std::make_unique<CortesAleatorios>(slot_.Relay(), seed ^ 0x5eedu);
  for (int r = 1; r <= rounds && !HasFatalFailure(); ++r) {
    SCOPED_TRACE(testing::Message() << "round " << r);
    if (!pretendidas.empty()) {
      const int codigo = pick(pretendidas);
      Carregar(codigo, pretendidas[codigo]);
    }

    if (!pretendidas.empty() && chance(30)) {
      // A stored rule changed: new remark, one parameter changed, one removed, one added.
      const int codigo = pick(pretendidas);
      Regra regra = pretendidas[codigo];
      regra.observacoes = QStringLiteral("alterada na rodada %1").arg(r);
      QStringList removidos;
      if (regra.parametros.size() > 1) {
        removidos << regra.parametros.begin()->first;
        regra.parametros.erase(regra.parametros.begin());
      }
      regra.parametros.begin()->second = Dados(r, QStringLiteral("EditAlterado%1").arg(r), r % 2 == 0);
      regra.parametros[QStringLiteral("Novo%1").arg(r)] = Dados(r + 1, QStringLiteral("EditNovo"), false);
      Gravar(codigo, regra, false, removidos);
      pretendidas[codigo] = regra;
    } else {
      const int codigo = ProximoCodigo();
      Regra regra{QStringLiteral("PROG%1").arg(r % 7),
                  QStringLiteral("Regra %1").arg(r),
                  QStringLiteral("rodada %1 com 'aspas'").arg(r),
                  {}};
      const int quantos = 1 + r % 3;
      for (int i = 1; i <= quantos; ++i)
        regra.parametros[QStringLiteral("Param%1").arg(i)] = Dados(i, QStringLiteral("Edit%1").arg(i), i == 1);
      Gravar(codigo, regra, true, {});
      pretendidas[codigo] = regra;
    }

    if (chance(45)) {
      const int codigo = pick(pretendidas);
      Excluir(codigo);
      pretendidas.erase(codigo);
    }
    Consultar(pretendidas);
  }
  cortes_->Stop();

  // What the database holds, read straight from the server.
  std::map<int, QStringList> regras;
  std::map<QString, int> porIdentidade;
  for (const QStringList& row :
       slot_.Rows(QStringLiteral("select CodRegra, Programa, NomeRegra, Observacoes from RegraFormulario"))) {
    regras[row[0].toInt()] = row;
    porIdentidade[row[1] + QLatin1Char('\n') + row[2]] += 1;
  }
  std::map<int, std::map<QString, QString>> parametros;
  for (const QStringList& row :
       slot_.Rows(QStringLiteral("select CodRegra, NomeParametro, DadosParametro from RegraFormularioParametro")))
    parametros[row[0].toInt()][row[1]] = row[2];

  int lost = 0, duplicated = 0, orphaned = 0, stale = 0;
  for (const auto& [codigo, regra] : pretendidas) {
    auto it = regras.find(codigo);
    if (it == regras.end() || it->second[1] != regra.programa || it->second[2] != regra.nome ||
        it->second[3] != regra.observacoes)
      ++lost;
    for (const auto& [nome, dados] : regra.parametros)
      if (parametros[codigo].count(nome) == 0 || parametros[codigo][nome] != dados) ++lost;
    for (const auto& [nome, dados] : parametros[codigo])
      if (regra.parametros.count(nome) == 0) ++stale;
  }
  for (const auto& [identidade, quantas] : porIdentidade) duplicated += quantas - 1;
  for (const auto& [codigo, row] : regras)
    if (pretendidas.count(codigo) == 0) ++stale;
  for (const auto& [codigo, deRegra] : parametros)
    if (regras.count(codigo) == 0) orphaned += static_cast<int>(deRegra.size());

  std::printf("cuts=%d recovered=%d lost=%d duplicated=%d orphaned=%d\n", cortes_->Cuts(), recovered_, lost, duplicated,
              orphaned);
  std::printf(
      "soak: dialogs=%d repeated-after-lost-connection=%d repeated-after-lock-conflict=%d "
      "lost-while-reading-rows=%d commits-found-landed=%d commits-landed-late=%d stale=%d rules=%zu\n",
      dialogs_, repeatedLost_, repeatedConflict_, lostAfterOpen_, landedCommits_, lateCommits_, stale,
      pretendidas.size());
  std::fflush(stdout);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(orphaned, 0);
  EXPECT_EQ(stale, 0);
  EXPECT_GT(cortes_->Cuts(), 0);
  EXPECT_GT(recovered_, 0);
  EXPECT_EQ(testsupport::ScriptedUi().unexpectedModals, 0);
}

}  // namespace
