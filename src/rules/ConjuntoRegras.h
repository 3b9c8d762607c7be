#pragma once
// Whole sets of stored rules, as they are carried from one database to another: read in two
// statements (rules, then parameters), matched by program and rule name (codes differ between
// databases), and compared field by field.
#include <QString>
#include <QStringList>
#include <vector>

#include "rules/URegra.h"

namespace driver {
class TSQLConnection;
}

namespace rules {

// Every stored rule of the programs listed (every rule when the list is empty), each with its
// parameters in the order the database returns them. Reads in the connection's transaction when
// one is open; otherwise each statement runs in a transaction of its own.
std::vector<TRegra> LerRegrasDoBanco(driver::TSQLConnection& conexao, const QStringList& programas);

// One field or parameter in which two rules differ. For a long text (several lines) the values
// are the first line that differs, and `linha` its number (from 1); 0 otherwise. A parameter
// present on one side only has an empty value on the other and `ausenteA`/`ausenteB` set.
struct TDiferenca {
  QString campo;  // column name, or "Parâmetro <name>"
  QString valorA;
  QString valorB;
  int linha = 0;
  bool ausenteA = false;
  bool ausenteB = false;
  bool operator==(const TDiferenca&) const = default;
};

// The differences that matter when a rule is carried: every column the import writes and the
// parameters by name, their settings compared as the editor reads them. The code, and
// `StatusTransacao` (always written 1), are not compared.
std::vector<TDiferenca> DiferencasEntre(const TRegra& a, const TRegra& b);

struct TRegraDiferente {
  const TRegra* a = nullptr;
  const TRegra* b = nullptr;
  std::vector<TDiferenca> diferencas;
};

// Two sets matched by (Programa, NomeRegra), exact text. Lists keep the order of their set.
struct TComparacao {
  std::vector<const TRegra*> soEmA;
  std::vector<const TRegra*> soEmB;
  std::vector<TRegraDiferente> diferentes;
  int iguais = 0;
  bool Iguais() const { return soEmA.empty() && soEmB.empty() && diferentes.empty(); }
};

// The sets must outlive the answer, which points into them. A name repeated inside one set (the
// tables do not forbid it) is matched in order: the first with the first, and so on.
TComparacao CompararConjuntos(const std::vector<TRegra>& a, const std::vector<TRegra>& b);

// A settings text as the import would write it back: read as the editor reads it and written
// again; a text that cannot be read stays as it is.
QString DadosNormalizados(const QString& dados);

}  // namespace rules
