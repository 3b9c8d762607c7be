#include "dataaccess/UTransacao.h"

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"

namespace dataaccess {

TTransacao::TTransacao(driver::TSQLConnection* conexao, const driver::TTransactionOptions& opcoes)
    : conexao_(conexao), somenteLeitura_(opcoes.access == driver::TTransactionAccess::taReadOnly) {
  if (!conexao_) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma conexão para a transação."));
  if (!conexao_->Connected()) conexao_->Open();
  conexao_->StartTransaction(opcoes);
  ativa_ = true;
}

TTransacao::~TTransacao() { Desfazer(); }

const char* const kDescricaoTransacaoPreparada = "zorv-regras";

void TTransacao::Confirmar() {
  if (somenteLeitura_) {
    conexao_->Rollback();
    ativa_ = false;
    return;
  }
  estagio_ = TEstagio::Identificacao;
  numero_ = conexao_->TransactionId();
  if (numero_ != 0) {
    estagio_ = TEstagio::Preparo;
    preparada_ = conexao_->PrepareCommit(QByteArray(kDescricaoTransacaoPreparada));
  }
  estagio_ = TEstagio::Confirmacao;
  conexao_->Commit();
  estagio_ = TEstagio::Confirmada;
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

}  // namespace dataaccess
