#pragma once
// Work that the database must take as a whole: a transaction scope, and the run of a unit of work
// in one transaction that recovers as one unit. A lost connection anywhere in the unit (its
// start, any statement, its commit) shows the database-error dialog and, on retry, reconnects and
// runs the whole unit again with the same values; a commit whose answer was lost is first looked
// for in the database, so that work is never stored twice nor reported wrongly. A deadlock rolls
// the unit back and runs it again after the deadlock wait, up to the repetitions of a statement.
#include <functional>

class QObject;

namespace driver {
class TSQLConnection;
}

namespace dataaccess {

// A transaction of its own on a connection: committed when asked, rolled back when the scope is
// left otherwise (by an exception too). A connection whose attachment died cannot roll back: it is
// closed, which lets the server drop the work, and the next use reconnects.
class TTransacao {
 public:
  // Opens the connection when it is closed, then starts the transaction.
  explicit TTransacao(driver::TSQLConnection* conexao);
  ~TTransacao();
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;

  // Commits. When the commit fails the transaction stays to be rolled back, unless the
  // connection lost it.
  void Confirmar();
  // Rolls back what was not committed; never raises. A connection that cannot roll back is
  // closed.
  void Desfazer() noexcept;
  // The attachment died under the transaction: it is closed without a rollback, which the server
  // does by itself for a dead attachment (and a dead link would only make it wait).
  void Abandonar() noexcept;
  bool Ativa() const { return ativa_; }

 private:
  driver::TSQLConnection* conexao_;
  bool ativa_ = false;
};

struct TUnidadeTrabalho {
  // The statements, from the first, inside the unit's transaction. Answers false to give the
  // unit up (it is rolled back); the caller then knows why.
  std::function<bool()> Executar;
  // Whether the database holds what the unit writes. Asked after a lost connection when a commit
  // of an earlier run may have landed, on the reconnected connection outside any transaction.
  std::function<bool()> Gravada;
};

enum class TFimUnidade {
  Concluida,  // committed, or found stored after a commit whose answer was lost
  Desistiu,   // Executar gave the unit up; nothing was written
  Encerrada,  // the user closed the system; the unit did not run to its end
};

// Runs the unit in one transaction on the connection. Another error than a lost connection or a
// deadlock (and a deadlock that outlives the repetitions) rolls the unit back and reaches the
// caller as a plain error with the database's message.
TFimUnidade ExecutaUnidade(QObject* owner, driver::TSQLConnection* conexao, const TUnidadeTrabalho& unidade);

}  // namespace dataaccess
