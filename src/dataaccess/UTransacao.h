#pragma once
// The one transaction scope of the layer. A write scope is committed when its work went through,
// in two phases where the back end has them, so that a commit whose answer is lost can be told
// apart from one that never landed; a read-only scope (the server refuses every write in it) is
// always rolled back, also then. Left otherwise (by an exception too) either is rolled back. A
// connection whose attachment died cannot roll back: it is closed, which lets the server drop the
// work, and the next use reconnects.
#include <cstdint>

#include "platform/driver/DB.h"

namespace driver {
class TSQLConnection;
}

namespace dataaccess {

class TTransacao {
 public:
  // Opens the connection when it is closed, then starts the transaction with the options (the
  // connection's own isolation and lock waits, read-write unless asked otherwise).
  explicit TTransacao(driver::TSQLConnection* conexao, const driver::TTransactionOptions& opcoes = {});
  ~TTransacao();
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;

  // The end of work that went through: a write scope commits, a read-only one rolls back. A
  // failure raises; a failed commit leaves the transaction to be rolled back, unless the
  // connection lost it.
  void Confirmar();
  // Rolls back what was not committed; never raises. A connection that cannot roll back is
  // closed.
  void Desfazer() noexcept;
  // The attachment died under the transaction: it is closed without a rollback, which the server
  // does by itself for a dead attachment (and a dead link would only make it wait).
  void Abandonar() noexcept;
  bool Ativa() const { return ativa_; }
  bool SomenteLeitura() const { return somenteLeitura_; }

  // How far the commit of a write scope went: what a failure there may have left on the server.
  enum class TEstagio {
    Trabalho,       // before the commit: nothing of the transaction can land
    Identificacao,  // asking the transaction's number: nothing can land
    Preparo,        // the first phase was sent: the server may keep the work prepared
    Confirmacao,    // the commit was sent: the work may have landed, or be kept prepared
    Confirmada,
  };
  TEstagio Estagio() const { return estagio_; }
  // The transaction's number on the server (0 when the back end cannot tell or it was not asked).
  int64_t Numero() const { return numero_; }
  // The first phase was answered: from then on the server keeps the work until it is committed.
  bool Preparada() const { return preparada_; }

 private:
  driver::TSQLConnection* conexao_;
  bool somenteLeitura_;
  bool ativa_ = false;
  TEstagio estagio_ = TEstagio::Trabalho;
  int64_t numero_ = 0;
  bool preparada_ = false;
};

// The description a prepared transaction of this system carries on the server.
extern const char* const kDescricaoTransacaoPreparada;

}  // namespace dataaccess
