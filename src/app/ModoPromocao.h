#pragma once
// Carrying rules from one database to another from the command line, without any window:
//   zorv-regras --exportar "Conexão" --pasta PASTA [--programa NOME] [--regra COD...]
//   zorv-regras --comparar "Conexão A" "Conexão B" [--programa NOME] [--formato texto|csv]
//   zorv-regras --importar "Conexão" (PASTA | ARQUIVO_RegraCab.ini)... [--simular] [--formato texto|csv]
// Connections are made as start-up makes them. Exit codes: --comparar and --simular 0 when
// nothing differs, 1 when something does; --exportar and --importar 0 when done, 1 when a rule
// asked for was not found; 2 whenever the work could not be done (nothing was written).

#include <vector>

#include "app/LinhaComando.h"

namespace app {

// The three modes' rows of the program's command line, for its usage text. Their values are lists
// (two connections, several folders), so the command line reaches them through PedePromocao first.
std::vector<TModoLinha> ModosPromocao();

// True when the command line asks for one of the three modes.
bool PedePromocao(int argc, char** argv);

// Runs the mode asked for and answers the exit code.
int ExecutarPromocao(int argc, char** argv);

}  // namespace app
