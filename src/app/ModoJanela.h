#pragma once
// The program as people start it: no options, the rule editor as the main window (its creation
// asks for the connection), a hidden rule browser, and the event loop, under the crash reporter.
#include "app/LinhaComando.h"

namespace app {

// The mode's row of the program's command line.
TModoLinha ModoJanela();

}  // namespace app
