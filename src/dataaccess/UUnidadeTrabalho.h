#pragma once
// Work that the database must take as a whole: the run of a unit of work in one transaction that
// recovers as one unit. A lost connection anywhere in the unit (its start, any statement, its
// commit) shows the database-error dialog and, on retry, reconnects and runs the whole unit again
// with the same values; a commit whose answer was lost is first asked after (the server's answer
// for a transaction committed in two phases, else what the database holds), so that work is never
// stored twice nor reported wrongly. A deadlock rolls the unit back and runs it again after the
// deadlock wait, up to the repetitions of a statement.
#include <functional>

#include "dataaccess/UTransacao.h"

class QObject;

namespace driver {
class TSQLConnection;
}

namespace dataaccess {

struct TUnidadeTrabalho {
  // The statements, from the first, inside the unit's transaction. Answers false to give the
  // unit up (it is rolled back); the caller then knows why.
  std::function<bool()> Executar;
  // Whether the database holds what the unit writes. Asked after a lost connection when a commit
  // of an earlier run may have landed and the back end cannot say what became of it, on the
  // reconnected connection outside any transaction.
  std::function<bool()> Gravada;
  // The options of the unit's transaction (a table reserved for its writes, a bound on its lock
  // waits).
  driver::TTransactionOptions Opcoes;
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
