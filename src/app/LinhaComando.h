#pragma once
// A program's command line as one table of modes, each with the options it takes. The reading of
// the arguments and the usage text are both made from the table, so a new mode is one more row.
// --help (-h) and --version are understood by every program and need no row.
//
// Conventions: --help and --version print to standard output and end with 0; an unknown option,
// a missing or wrong value, or options that do not go together print the problem and the usage
// on standard error and end with 2. Option values are given as "--opcao VALOR" or "--opcao=VALOR".
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace app {

inline constexpr int kSaidaErroDeUso = 2;

// An option that only its mode takes.
struct TOpcaoLinha {
  QString nome;         // "--programa"
  QString valor;        // the value's name in the usage text ("NOME"); empty: the option takes none
  QStringList escolhas;  // the values it accepts; empty: any value
  QString ajuda;        // one line
};

struct TChamada;

// One way of running the program.
struct TModoLinha {
  QString opcao;  // "--verificar"; empty: the mode of a command line without options
  QString valor;  // the mode option's value in the usage text; empty: it takes none
  QString ajuda;  // what the mode does, one line
  std::vector<TOpcaoLinha> opcoes;
  std::function<int(const TChamada&)> executar;  // answers the exit status
};

// What a command line asked for.
struct TChamada {
  const TModoLinha* modo = nullptr;
  QString valor;                      // the mode option's value
  std::map<QString, QString> opcoes;  // the options given, with their values ("" for none)
  int argc = 0;                       // the untouched command line, for the application object
  char** argv = nullptr;

  bool Tem(const QString& opcao) const { return opcoes.count(opcao) > 0; }
  // The option's value; a null text when the option was not given.
  QString Valor(const QString& opcao) const;
};

struct TLinhaComando {
  QString programa;  // "zorv-regras"
  QString versao;    // "1.0.0"
  std::vector<TModoLinha> modos;
};

// The outcome of reading the arguments (without the program's name).
struct TLeitura {
  enum class Pedido { Modo, Ajuda, Versao, ErroDeUso };
  Pedido pedido = Pedido::ErroDeUso;
  TChamada chamada;  // Pedido::Modo
  QString erro;      // Pedido::ErroDeUso: the problem, one sentence
};

TLeitura LerArgumentos(const TLinhaComando& linha, const QStringList& argumentos);

// The usage text, several lines, each ending with a line break.
QString TextoDeUso(const TLinhaComando& linha);

// Writes "<programa>: <erro>", a blank line and the usage text to standard error; answers 2.
int ErroDeUso(const TLinhaComando& linha, const QString& erro);

// Reads argv, prints the help or the version, reports a usage error, or runs the mode asked for.
// Creates no application object: each mode makes the one it needs.
int ExecutarLinhaComando(const TLinhaComando& linha, int argc, char** argv);

}  // namespace app
