// Program entry of the rule tool. The command line chooses the mode: the rule editor (no options),
// or one of the modes that run without any window.
#include "app/LinhaComando.h"
#include "app/ModoJanela.h"
#include "app/ModoPromocao.h"
#include "app/ModoVerificacao.h"
#include "platform/crash/GuardedMain.h"

namespace {

// Every mode of the program, in the order the usage text shows them.
app::TLinhaComando LinhaDoPrograma() {
  std::vector<app::TModoLinha> modos{app::ModoJanela(), app::ModoVerificacao()};
  for (app::TModoLinha& modo : app::ModosPromocao()) modos.push_back(std::move(modo));
  return {QStringLiteral("zorv-regras"), QStringLiteral(ZORV_VERSION), std::move(modos)};
}

}  // namespace

int main(int argc, char** argv) {
  // The crash reporter starts this executable again to show the box of a fatal signal.
  if (crash::IsFatalBoxRun(argc, argv)) return crash::RunFatalBox(argc, argv);
  // The export, comparison and import take lists of values, which their own reader takes apart.
  if (app::PedePromocao(argc, argv)) return app::ExecutarPromocao(argc, argv);
  return app::ExecutarLinhaComando(LinhaDoPrograma(), argc, argv);
}
