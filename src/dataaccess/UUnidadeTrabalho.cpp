#include "dataaccess/UUnidadeTrabalho.h"

#include <chrono>
#include <optional>
#include <thread>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"

namespace dataaccess {

namespace {

// Polls of a transaction the server still runs after its attachment was lost, before the look by
// content takes over.
constexpr int kConsultasAtiva = 50;
constexpr auto kIntervaloAtiva = std::chrono::milliseconds(100);

// What a run that lost its connection in the commit may have left on the server.
struct TDuvida {
  TTransacao::TEstagio estagio = TTransacao::TEstagio::Trabalho;
  int64_t numero = 0;
  bool preparada = false;
};

class TExecucaoUnidade {
 public:
  TExecucaoUnidade(QObject* owner, driver::TSQLConnection* conexao, const TUnidadeTrabalho& unidade)
      : owner_(owner), conexao_(conexao), unidade_(unidade) {}

  TFimUnidade Executar() {
    for (;;) {
      std::optional<TTransacao> transacao;
      try {
        transacao.emplace(conexao_, unidade_.Opcoes);
        if (!unidade_.Executar()) return TFimUnidade::Desistiu;
        transacao->Confirmar();
        return TFimUnidade::Concluida;
      } catch (const sysutils::EAbort&) {
        throw;
      } catch (const sysutils::Exception& erro) {
        const bool perdida = ErroDeConexao(erro);
        TDuvida duvida;
        if (transacao) {
          duvida = {transacao->Estagio(), transacao->Numero(), transacao->Preparada()};
          perdida ? transacao->Abandonar() : transacao->Desfazer();
        }
        if (FechamentoPedido()) return TFimUnidade::Encerrada;
        if (perdida) {
          duvida_ = duvida;
          consultada_ = false;
          if (!Reconectar(erro)) return TFimUnidade::Encerrada;
          if (gravada_) return TFimUnidade::Concluida;
          continue;
        }
        // A commit whose answer was lost, on a back end that cannot say what became of it, can
        // land while this run waits on the rows it holds: the run then fails (a key already
        // stored, a row changed meanwhile) on work that is done.
        if (commitIncerto_ && Gravada()) return TFimUnidade::Concluida;
        if (ErroDeDeadlock(erro) && execucoes_ < TentativasDeadlock) {
          ++execucoes_;
          std::this_thread::sleep_for(std::chrono::milliseconds(EsperaDeadlockMs));
          continue;
        }
        throw sysutils::Exception(erro.Message());
      }
    }
  }

 private:
  // The dialog of a lost connection, as for a statement; after the reconnect the database is asked
  // whether the lost run's commit landed.
  bool Reconectar(const sysutils::Exception& erro) {
    RespostaErroConexao = TRespostaErroConexao::Tentar;
    MensagemErroConexao = MontaMensagemErro(erro);
    FalhaPendente = true;
    ConexaoEmTransacao = true;
    return RecuperaConexao(owner_, conexao_, [this] { gravada_ = Aterrissou(); });
  }

  // Whether this unit's work is stored: asked of the server by the lost transaction's number
  // where the back end commits in two phases (a prepared transaction left in doubt is committed
  // now), else by looking at what the database holds.
  bool Aterrissou() {
    using E = TTransacao::TEstagio;
    if (duvida_.estagio == E::Preparo || duvida_.estagio == E::Confirmacao) {
      if (duvida_.numero != 0) {
        // A look whose own answer was lost may have committed the transaction: what the next look
        // hears of it then says less.
        const bool olhadaAntes = consultada_;
        consultada_ = true;
        driver::TPreparedFate destino = conexao_->CommitPrepared(duvida_.numero);
        for (int i = 1; destino == driver::TPreparedFate::StillActive && i < kConsultasAtiva; ++i) {
          std::this_thread::sleep_for(kIntervaloAtiva);
          destino = conexao_->CommitPrepared(duvida_.numero);
        }
        if (destino == driver::TPreparedFate::CommittedNow) return true;
        // No longer prepared after its first phase was answered: only its commit ends it so.
        if (destino == driver::TPreparedFate::NotPrepared && duvida_.preparada) return true;
        // Not prepared, its first phase unanswered, and no earlier look: that phase did not take
        // place (a prepared transaction outlives its attachment), so the server undid the work.
        // What is stored cannot say so where another user changed it meanwhile.
        if (destino == driver::TPreparedFate::NotPrepared && !olhadaAntes) return false;
        // Else an earlier look may have committed it and lost the answer: only what is stored can
        // tell.
      }
      // The back end cannot tell: the commit may land yet, and only what is stored can say.
      commitIncerto_ = true;
    }
    return commitIncerto_ && Gravada();
  }

  bool Gravada() { return unidade_.Gravada && unidade_.Gravada(); }

  QObject* owner_;
  driver::TSQLConnection* conexao_;
  const TUnidadeTrabalho& unidade_;
  TDuvida duvida_;
  bool consultada_ = false;  // a look at the lost transaction was sent since it was lost
  bool commitIncerto_ = false;
  bool gravada_ = false;
  int execucoes_ = 1;  // runs of the unit, for the deadlock repetitions
};

}  // namespace

TFimUnidade ExecutaUnidade(QObject* owner, driver::TSQLConnection* conexao, const TUnidadeTrabalho& unidade) {
  try {
    return TExecucaoUnidade(owner, conexao, unidade).Executar();
  } catch (const sysutils::EAbort&) {
    // A read of the unit or of its check was ended by the user closing the system.
    return TFimUnidade::Encerrada;
  }
}

}  // namespace dataaccess
