#pragma once
// Reads a rule's command the way the server it is meant for will read it: which `:Nome` references
// it holds (outside literals, quoted names and comments, as SqlQuoting.h delimits them; "::" is no
// reference), which of them are fixed fields (":@Nome"), how many statements it holds, what its
// first words are, and what in it a prepare cannot vouch for (SQL run from a text, control of the
// transaction). Also builds the text that is prepared on the server: every reference replaced by
// "?" and blanks, so that the positions the server gives in its errors are positions in the
// command as the user wrote it.
#include <QString>
#include <vector>

#include "platform/driver/SqlQuoting.h"

namespace rules {

// One `:Nome` of a command.
struct TReferenciaComando {
  QString nome;            // without the ':' (and without the '@' of a fixed field)
  bool campoFixo = false;  // written ":@Nome"
  int posicao = 0;         // index of the ':'
  int tamanho = 0;         // characters from the ':' to the end of the name
};

struct TComandoAnalisado {
  std::vector<TReferenciaComando> referencias;
  // Statements. On Firebird: pieces between ";" that hold more than blanks and comments, an
  // EXECUTE BLOCK being one statement whatever its body holds. On SQL Server, which needs no ";"
  // between statements, also each statement its grammar begins without one; a BEGIN ... END
  // block, an IF with its ELSE and a WHILE with its body are one statement each.
  int instrucoes = 0;
  // Where the second statement begins; -1 when there is none.
  int posicaoSegundaInstrucao = -1;
  // The first two words of the first statement, in upper case (empty when absent).
  QString primeiraPalavra;
  QString segundaPalavra;
  // The first statement that controls the transaction (COMMIT, ROLLBACK, SAVEPOINT, SET
  // TRANSACTION, BEGIN TRAN, ...): its words in upper case, and where it begins. Empty and -1
  // when none does.
  QString controleTransacao;
  int posicaoControleTransacao = -1;
  // Where SQL is first run from a text (Firebird's EXECUTE STATEMENT; on SQL Server EXEC(...) and
  // sp_executesql); -1 when nowhere.
  int posicaoSqlDinamico = -1;
  // The command with each reference replaced by "?" followed by blanks up to its length.
  QString textoPosicional;
};

TComandoAnalisado AnalisarComando(const QString& comando, driver::SqlLanguage linguagem);

// True for the statements that change the database's structure (CREATE, ALTER, DROP, RECREATE,
// TRUNCATE, GRANT, REVOKE, COMMENT ON, SET GENERATOR, SET STATISTICS).
bool AlteraEstrutura(const TComandoAnalisado& analise);

// Line and column (both from 1) of a position of the text; a CR LF pair is one line end.
struct TLinhaColuna {
  int linha = 1;
  int coluna = 1;
};
TLinhaColuna LinhaColuna(const QString& texto, int posicao);
// The position of a line and column of the text (clamped to the text); the inverse of LinhaColuna.
int PosicaoDe(const QString& texto, int linha, int coluna);

}  // namespace rules
