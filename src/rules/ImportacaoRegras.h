#pragma once
// The import of a set of rules into a database as one unit: each rule is matched to a stored one
// by program and rule name; a new one is inserted under the next free code, a different one is
// replaced (its row and exactly its parameter list, the code kept), an equal one is left alone.
// The whole set is written in one transaction through the unit of work, or nothing is.
//
// Other users: the stored rules of the set's programs are locked (read for update) before they
// are read for the plan, inside the same transaction, so a rule someone changes meanwhile is
// either changed before the lock (and its state is the one the plan shows and replaces) or waits
// for the import to end; a lock that cannot be had in the bounded wait runs the unit again, as a
// deadlock does, and then fails with the server's message, writing nothing.
#include <QStringList>
#include <functional>
#include <vector>

#include "dataaccess/UUnidadeTrabalho.h"
#include "rules/ConjuntoRegras.h"

class QObject;

namespace driver {
class TSQLConnection;
}

namespace rules {

// What an import does: the set (A) against the stored rules of its programs (B). Only in A:
// inserted; different: replaced; only in B: left alone. The comparison points into the two sets
// kept here: a plan is moved, never copied.
struct TPlanoImportacao {
  std::vector<TRegra> arquivos;
  std::vector<TRegra> banco;
  TComparacao comparacao;
  TPlanoImportacao() = default;
  TPlanoImportacao(TPlanoImportacao&&) = default;
  TPlanoImportacao& operator=(TPlanoImportacao&&) = default;
  TPlanoImportacao(const TPlanoImportacao&) = delete;
  TPlanoImportacao& operator=(const TPlanoImportacao&) = delete;
  bool NadaAFazer() const { return comparacao.soEmA.empty() && comparacao.diferentes.empty(); }
};

// Refuses a set that names one rule twice (the same program and rule name in two pairs); `origens`
// names where each rule came from, for the message.
void ConferirConjunto(const std::vector<TRegra>& regras, const QStringList& origens);

// The plan of the set against the stored rules read now. Raises when the database holds one of
// the set's rules twice (the same program and name under two codes): which one to replace is not
// for the import to guess.
TPlanoImportacao PlanejarImportacao(driver::TSQLConnection& conexao, std::vector<TRegra> regras);

// Called after each rule written, with how many of how many.
using TAoImportar = std::function<void(int feitas, int total)>;

struct TResultadoImportacao {
  dataaccess::TFimUnidade fim = dataaccess::TFimUnidade::Desistiu;
  TPlanoImportacao plano;  // of the run that was committed
};

// Writes the set in one unit of work on the connection. A lost connection is recovered by the
// data access layer (its dialog, or the answer set in place of it) and the unit runs again; a
// commit whose answer was lost is looked for (the plan against the database is then empty). Any
// other failure rolls everything back and is raised with the database's message.
TResultadoImportacao ImportarRegras(QObject* owner, driver::TSQLConnection* conexao, std::vector<TRegra> regras,
                                    const TAoImportar& aoImportar = {});

}  // namespace rules
