#include "dataaccess/UUnidadeTrabalho.h"

#include <chrono>
#include <optional>
#include <thread>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"

namespace dataaccess {

TTransacao::TTransacao(driver::TSQLConnection* conexao) : conexao_(conexao) {
  if (!conexao_) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma conexão para a transação."));
  if (!conexao_->Connected()) conexao_->Open();
  conexao_->StartTransaction();
  ativa_ = true;
}

TTransacao::~TTransacao() { Desfazer(); }

void TTransacao::Confirmar() {
  conexao_->Commit();
  ativa_ = false;
}

void TTransacao::Desfazer() noexcept {
  if (!ativa_) return;
  ativa_ = false;
  try {
    if (conexao_->InTransaction()) conexao_->Rollback();
  } catch (...) {
    // The attachment is dead: without it the server keeps nothing of the transaction.
    conexao_->Close();
  }
}

void TTransacao::Abandonar() noexcept {
  if (!ativa_) return;
  ativa_ = false;
  conexao_->Close();
}

namespace {

// Where a run of the unit stopped.
enum class TFase { Executando, Confirmando };

class TExecucaoUnidade {
 public:
  TExecucaoUnidade(QObject* owner, driver::TSQLConnection* conexao, const TUnidadeTrabalho& unidade)
      : owner_(owner), conexao_(conexao), unidade_(unidade) {}

  TFimUnidade Executar() {
    for (;;) {
      TFase fase = TFase::Executando;
      std::optional<TTransacao> transacao;
      try {
        transacao.emplace(conexao_);
        if (!unidade_.Executar()) return TFimUnidade::Desistiu;
        fase = TFase::Confirmando;
        transacao->Confirmar();
        return TFimUnidade::Concluida;
      } catch (const sysutils::EAbort&) {
        throw;
      } catch (const sysutils::Exception& erro) {
        const bool perdida = ErroDeConexao(erro);
        if (transacao) perdida ? transacao->Abandonar() : transacao->Desfazer();
        if (FechamentoPedido()) return TFimUnidade::Encerrada;
        if (perdida) {
          // A commit that was sent may have been carried out although its answer was lost.
          commitIncerto_ = commitIncerto_ || fase == TFase::Confirmando;
          if (!Reconectar(erro)) return TFimUnidade::Encerrada;
          if (gravada_) return TFimUnidade::Concluida;
          continue;
        }
        // A commit whose answer was lost can land while this run waits on the rows it holds:
        // the run then fails (a key already stored, a row changed meanwhile) on work that is done.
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
  // whether an earlier commit landed.
  bool Reconectar(const sysutils::Exception& erro) {
    RespostaErroConexao = TRespostaErroConexao::Tentar;
    MensagemErroConexao = MontaMensagemErro(erro);
    FalhaPendente = true;
    ConexaoEmTransacao = true;
    return RecuperaConexao(owner_, conexao_, [this] { gravada_ = commitIncerto_ && Gravada(); });
  }

  bool Gravada() { return unidade_.Gravada && unidade_.Gravada(); }

  QObject* owner_;
  driver::TSQLConnection* conexao_;
  const TUnidadeTrabalho& unidade_;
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
