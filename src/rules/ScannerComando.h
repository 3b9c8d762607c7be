#pragma once
// Reads a rule's command the way the driver layer will send it: which `:Nome` references it holds
// (outside quoted literals and comments; "::" is no reference), which of them are fixed fields
// (":@Nome"), how many statements it holds and what its first words are. Also builds the text that
// is prepared on the server: every reference replaced by "?" and blanks, so that the positions the
// server gives in its errors are positions in the command as the user wrote it.
#include <QString>
#include <vector>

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
  // Statements: pieces between ";" outside quotes and comments that hold more than blanks and
  // comments. A Firebird EXECUTE BLOCK is one statement whatever its body holds.
  int instrucoes = 0;
  // Where the second statement begins; -1 when there is none.
  int posicaoSegundaInstrucao = -1;
  // The first two words of the first statement, in upper case (empty when absent).
  QString primeiraPalavra;
  QString segundaPalavra;
  // The command with each reference replaced by "?" followed by blanks up to its length.
  QString textoPosicional;
};

TComandoAnalisado AnalisarComando(const QString& comando);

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
