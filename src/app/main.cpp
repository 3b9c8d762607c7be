// Program entry of the rule tool: unit start-up before the window toolkit, then the rule editor as
// the main window (its creation asks for the connection), a hidden rule browser, and the event loop.
#include <QCoreApplication>
#include <memory>

#include "app/DisplayWatch.h"
#include "app/ModoPromocao.h"
#include "app/ModoVerificacao.h"
#include "app/SignalEnding.h"
#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/crash/Crash.h"
#include "platform/ui/Application.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtUiService.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/ConsultaRegraFormulario.h"

int main(int argc, char** argv) {
  // The check of a database from the command line opens no window.
  if (app::PedeVerificacao(argc, argv)) return app::ExecutarVerificacao(argc, argv);
  // So do the export, comparison and import of rule sets.
  if (app::PedePromocao(argc, argv)) return app::ExecutarPromocao(argc, argv);
  return crash::GuardedMain(argc, argv, [&] {
    app::InstallSignalEnding();
    // Unit start-up: the nine empty connection slots, no connection chosen yet, the password key.
    dataaccess::IniciaRegistroConexoes();
    connection::NomeConexaoSelecionada.clear();
    CarregarChaveCriptografia();

    crash::TApplicationComCrash app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
    ui::InstallPortugueseTranslations();
    ui::InstallWindowFont();
    app::ConnectSignalEnding();
    app::WatchDisplay();

    int rc = 0;
    {
      // Creating the editor shows the connection chooser; a start-up that does not end connected
      // ends the system before any window is shown.
      auto editor = std::make_unique<rules::TFormCadastroRegraFormulario>();
      if (!editor->StartupFalhou() && !ui::Application().Terminated()) {
        app::AfterDatabaseOpen();
        // The rule browser of the start sequence, never shown (the editor makes its own).
        auto consulta = std::make_unique<rules::TFormConsultaRegraFormulario>();
        // The editor is the main window: closing it ends the system.
        QObject::connect(editor.get(), &QDialog::finished, [] { ui::Application().Terminate(); });
        editor->show();
        rc = ui::Application().Run();
      }
      app::ProgramEnding(rc);
    }
    delete connection::DMConexaoRegra;
    dataaccess::EncerraRegistroConexoes();
    return app::ExitStatus(rc);
  });
}
