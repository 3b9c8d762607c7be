// Statements of a Transact-SQL batch. SQL Server needs no ";" between statements: a statement ends
// where a keyword that begins another one stands outside parentheses and CASE ... END, unless the
// grammar lets that keyword go on with the statement (INSERT ... SELECT, a CTE's main statement,
// UPDATE ... SET, MERGE ... THEN UPDATE/INSERT/DELETE, SELECT ... UNION SELECT, a cursor's FOR
// SELECT, INSERT ... EXEC, OFFSET ... FETCH, a MERGE join hint). BEGIN ... END, BEGIN TRY ... END
// TRY BEGIN CATCH ... END CATCH, IF ... ELSE and WHILE hold statements and are one statement each.
#include "rules/ScannerComandoTokens.h"

namespace rules::scanner {

using namespace Qt::Literals::StringLiterals;

QString TTokens::Palavras(int k, int quantas) const {
  QString out;
  for (int i = k; i < n_ && i < k + quantas && (*this)[i].tipo == TTipoToken::Palavra; ++i) {
    if (i > k) out += QLatin1Char(' ');
    out += Texto(i);
  }
  return std::move(out).toUpper();
}

namespace {

// Keywords that begin a statement. WITH and THROW begin one only after ";" or at the start, so
// they are not among them (THROW is no reserved word: it may be a column's name).
constexpr QLatin1StringView kInicios[] = {
    "SELECT"_L1, "INSERT"_L1, "UPDATE"_L1, "DELETE"_L1, "MERGE"_L1, "EXEC"_L1, "EXECUTE"_L1, "DECLARE"_L1,
    "SET"_L1, "IF"_L1, "WHILE"_L1, "BEGIN"_L1, "RETURN"_L1, "PRINT"_L1, "RAISERROR"_L1, "TRUNCATE"_L1,
    "CREATE"_L1, "ALTER"_L1, "DROP"_L1, "GRANT"_L1, "REVOKE"_L1, "DENY"_L1, "USE"_L1, "GOTO"_L1, "BREAK"_L1,
    "CONTINUE"_L1, "WAITFOR"_L1, "COMMIT"_L1, "ROLLBACK"_L1, "SAVE"_L1, "OPEN"_L1, "CLOSE"_L1, "FETCH"_L1,
    "DEALLOCATE"_L1, "BULK"_L1, "DBCC"_L1, "KILL"_L1, "CHECKPOINT"_L1, "BACKUP"_L1, "RESTORE"_L1,
    "RECONFIGURE"_L1, "READTEXT"_L1, "WRITETEXT"_L1, "UPDATETEXT"_L1, "REVERT"_L1,
};

// Nesting deeper than this is read as one flat statement: no rule nests so deep, and the reading
// stays within a bounded stack whatever the text.
constexpr int kProfundidadeMaxima = 64;

class Lote {
 public:
  explicit Lote(const TTokens& t) : t_(t), n_(t.Tamanho()) {}

  TInstrucoesTsql Ler() {
    while (k_ < n_) {
      if (t_.EhSimbolo(k_, ';')) {
        ++k_;
        continue;
      }
      if (++r_.instrucoes == 2) r_.segunda = k_;
      Instrucao(0);
    }
    return std::move(r_);
  }

 private:
  template <size_t N>
  bool Eh(int k, const char (&palavra)[N]) const {
    return t_.Eh(k, palavra);
  }

  // A keyword that begins a statement stands at k.
  bool Inicio(int k) const {
    if (k >= n_ || t_[k].tipo != TTipoToken::Palavra || t_.Qualificado(k)) return false;
    for (QLatin1StringView p : kInicios)
      if (t_.Eh(k, p)) return true;
    return false;
  }

  // Where nothing else would be read: the end, or a ";".
  bool Fim() const { return k_ >= n_ || t_.EhSimbolo(k_, ';'); }

  void Instrucao(int profundidade) {
    r_.inicios.push_back(k_);
    if (profundidade >= kProfundidadeMaxima) {
      Simples();
      return;
    }
    if (Eh(k_, "BEGIN") && !(Eh(k_ + 1, "TRAN") || Eh(k_ + 1, "TRANSACTION") || Eh(k_ + 1, "DISTRIBUTED") ||
                             Eh(k_ + 1, "DIALOG") || Eh(k_ + 1, "CONVERSATION"))) {
      if (Eh(k_ + 1, "TRY")) {
        k_ += 2;
        Corpo(profundidade, "TRY"_L1);
        if (Eh(k_, "BEGIN") && Eh(k_ + 1, "CATCH")) {
          k_ += 2;
          Corpo(profundidade, "CATCH"_L1);
        }
        return;
      }
      ++k_;
      Corpo(profundidade, {});
      return;
    }
    if (Eh(k_, "IF") || Eh(k_, "WHILE")) {
      const bool se = Eh(k_, "IF");
      ++k_;
      Condicao();
      if (!Fim()) Instrucao(profundidade + 1);
      if (!se) return;
      // "IF x SELECT 1; ELSE SELECT 2" is one IF.
      int k = k_;
      while (t_.EhSimbolo(k, ';')) ++k;
      if (Eh(k, "ELSE")) {
        k_ = k + 1;
        if (!Fim()) Instrucao(profundidade + 1);
      }
      return;
    }
    Simples();
  }

  // Statements up to END (and the word after it, for END TRY and END CATCH).
  void Corpo(int profundidade, QLatin1StringView depoisDoFim) {
    while (k_ < n_) {
      if (t_.EhSimbolo(k_, ';')) {
        ++k_;
        continue;
      }
      if (Eh(k_, "END")) {
        ++k_;
        if (!depoisDoFim.isEmpty() && t_.Eh(k_, depoisDoFim)) ++k_;
        return;
      }
      Instrucao(profundidade + 1);
    }
  }

  // The condition of an IF or WHILE: up to the statement it guards.
  void Condicao() {
    int nivel = 0;
    for (; k_ < n_; ++k_) {
      if (t_.EhSimbolo(k_, '(') || Eh(k_, "CASE")) {
        ++nivel;
      } else if (t_.EhSimbolo(k_, ')')) {
        if (nivel > 0) --nivel;
      } else if (Eh(k_, "END")) {
        if (nivel == 0) return;
        --nivel;
      } else if (nivel == 0 && (t_.EhSimbolo(k_, ';') || (Inicio(k_) && !Funcao(k_)) || Eh(k_, "THROW"))) {
        return;
      }
    }
  }

  // UPDATE(coluna) in a trigger's condition is a function, not a statement.
  bool Funcao(int k) const { return Eh(k, "UPDATE") && t_.EhSimbolo(k + 1, '('); }

  // What a statement that holds no other statements is waiting for, as it is read.
  struct Estado {
    bool aguardaSet = false;    // an UPDATE whose SET is still to come
    bool aguardaFonte = false;  // an INSERT whose rows (VALUES, SELECT, EXEC) are still to come
    bool aguardaVerbo = false;  // a WITH whose main statement is still to come
  };

  void Simples() {
    Estado e;
    const bool ddl = Eh(k_, "CREATE") || Eh(k_, "ALTER") || Eh(k_, "GRANT") || Eh(k_, "REVOKE") || Eh(k_, "DENY");
    Verbo(k_, e);
    e.aguardaVerbo = Eh(k_, "WITH");
    // The first word is the statement's own; a statement that begins with "(" is read from there.
    if (t_[k_].tipo == TTipoToken::Palavra) ++k_;
    int nivel = 0;
    for (; k_ < n_; ++k_) {
      if (t_.EhSimbolo(k_, '(') || Eh(k_, "CASE")) {
        ++nivel;
        continue;
      }
      if (t_.EhSimbolo(k_, ')')) {
        if (nivel > 0) --nivel;
        continue;
      }
      if (Eh(k_, "END")) {
        if (nivel == 0) return;  // the END of the block that holds the statement
        --nivel;
        continue;
      }
      if (nivel > 0) continue;
      if (t_.EhSimbolo(k_, ';')) return;
      // A definition or a permission runs to its ";" or to the end: whatever it holds is its own.
      if (ddl) continue;
      if (Eh(k_, "ELSE")) return;
      if (Eh(k_, "VALUES") || Eh(k_, "DEFAULT")) e.aguardaFonte = false;
      if (Inicio(k_) && !Continua(k_, e)) return;
    }
  }

  // What a statement's verb (or a main statement after WITH) leaves it waiting for.
  void Verbo(int k, Estado& e) const {
    e.aguardaSet = Eh(k, "UPDATE");
    e.aguardaFonte = Eh(k, "INSERT");
  }

  // Whether the keyword at k goes on with the statement being read.
  bool Continua(int k, Estado& e) const {
    const int antes = k - 1;
    if (e.aguardaVerbo && (Eh(k, "SELECT") || Eh(k, "INSERT") || Eh(k, "UPDATE") || Eh(k, "DELETE") ||
                           Eh(k, "MERGE"))) {
      e.aguardaVerbo = false;
      Verbo(k, e);
      return true;
    }
    if (Eh(k, "SELECT")) {
      if (Eh(antes, "UNION") || Eh(antes, "ALL") || Eh(antes, "EXCEPT") || Eh(antes, "INTERSECT") ||
          Eh(antes, "FOR"))
        return true;
      if (e.aguardaFonte) {
        e.aguardaFonte = false;
        return true;
      }
      return false;
    }
    if (Eh(k, "INSERT") || Eh(k, "UPDATE") || Eh(k, "DELETE")) {
      // MERGE ... WHEN ... THEN UPDATE SET / INSERT (...) VALUES / DELETE.
      if (Eh(antes, "THEN")) {
        Verbo(k, e);
        return true;
      }
      // A trigger's events, a cursor's FOR UPDATE, a key's ON DELETE, a list of permissions.
      return Eh(antes, "ON") || Eh(antes, "FOR") || Eh(antes, "AFTER") || Eh(antes, "OF") || Eh(antes, "BULK") ||
             t_.EhSimbolo(antes, ',');
    }
    if (Eh(k, "SET")) {
      if (!e.aguardaSet) return false;
      e.aguardaSet = false;
      return true;
    }
    if (Eh(k, "EXEC") || Eh(k, "EXECUTE")) {
      if (Eh(antes, "WITH")) return true;  // WITH EXECUTE AS
      if (!e.aguardaFonte) return false;
      e.aguardaFonte = false;
      return true;
    }
    if (Eh(k, "FETCH")) return Eh(antes, "ROWS") || Eh(antes, "ROW");  // OFFSET n ROWS FETCH NEXT
    if (Eh(k, "MERGE")) return Eh(k + 1, "JOIN");                       // INNER MERGE JOIN
    return false;
  }

  const TTokens& t_;
  const int n_;
  int k_ = 0;
  TInstrucoesTsql r_;
};

}  // namespace

TInstrucoesTsql LerInstrucoesTsql(const TTokens& tokens) { return Lote(tokens).Ler(); }

}  // namespace rules::scanner
