#include "app/ModoJanela.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "app/DisplayWatch.h"
#include "app/SignalEnding.h"
#include "app/TelaGrafica.h"
#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/crash/Crash.h"
#include "platform/ui/Application.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtUiService.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/ConsultaRegraFormulario.h"

namespace app {

namespace {

int ExecutarJanela(const TChamada& chamada) {
  // Without a display there is nothing to show: one line and the end, before the crash reporter
  // could take Qt's abort for a crash.
  if (const QString falta = FaltaDeTela(); !falta.isNull()) {
    DizerSemTela(falta);
    return kSemTelaStatus;
  }
  int argc = chamada.argc;  // the application object keeps a reference to it
  char** argv = chamada.argv;
  return crash::GuardedMain(argc, argv, [&] {
    InstallSignalEnding();
    // Unit start-up: the nine empty connection slots, no connection chosen yet, the password key.
    dataaccess::IniciaRegistroConexoes();
    connection::NomeConexaoSelecionada.clear();
    CarregarChaveCriptografia();

    std::optional<GuardaDaTela> guarda(std::in_place);
    crash::TApplicationComCrash app(argc, argv);
    guarda.reset();
    QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
    ui::InstallPortugueseTranslations();
    ui::InstallWindowFont();
    ConnectSignalEnding();
    WatchDisplay();

    int rc = 0;
    {
      // Creating the editor shows the connection chooser; a start-up that does not end connected
      // ends the system before any window is shown.
      auto editor = std::make_unique<rules::TFormCadastroRegraFormulario>();
      if (!editor->StartupFalhou() && !ui::Application().Terminated()) {
        AfterDatabaseOpen();
        // The rule browser of the start sequence, never shown (the editor makes its own).
        auto consulta = std::make_unique<rules::TFormConsultaRegraFormulario>();
        // The editor is the main window: closing it ends the system.
        QObject::connect(editor.get(), &QDialog::finished, [] { ui::Application().Terminate(); });
        editor->show();
        rc = ui::Application().Run();
      }
      ProgramEnding(rc);
    }
    delete connection::DMConexaoRegra;
    dataaccess::EncerraRegistroConexoes();
    return ExitStatus(rc);
  });
}

}  // namespace

TModoLinha ModoJanela() {
  return {QString(), QString(), QStringLiteral("Abre o editor de regras; precisa de uma tela gráfica."), {},
          ExecutarJanela};
}

}  // namespace app
