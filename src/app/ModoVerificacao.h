#pragma once
// The check of a whole database from the command line, without any window:
//   zorv-regras --verificar "Nome da conexão" [--programa NOME] [--formato texto|csv]
// The connection is made as start-up makes it (catalogue, password decoding, connection test);
// every stored rule, or one program's, is checked; one line per finding goes to standard output,
// followed by a summary; progress of long runs goes to standard error.
// Exit codes: 0 no error found, 1 errors found, 2 the check could not be made.

#include "app/LinhaComando.h"

namespace app {

// The mode's row of the program's command line (--verificar with its options).
TModoLinha ModoVerificacao();

}  // namespace app
