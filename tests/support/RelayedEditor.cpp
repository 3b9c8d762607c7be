#include "support/RelayedEditor.h"

#include <QFile>
#include <QPushButton>
#include <stdexcept>

#include "CatalogoConexoes.h"
#include "connection/DMConexao.h"
#include "connection/UFormConfigConexao.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/catalog/JetWriter.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/ui/Application.h"
#include "rules/CadastroRegraFormulario.h"
#include "support/EditorStartup.h"
#include "support/FirebirdSetup.h"
#include "support/ScriptedUi.h"

namespace testsupport {

void WriteServerCatalogue(const QString& folder, const QString& connectionName, const QString& serverName,
                          const QString& dataBase, const QString& user, const QString& password) {
  using catalog::TJetCell;
  const std::vector<std::vector<TJetCell>> linhas = {
      {connectionName, qint64(1), serverName, dataBase, user, password, qint64(0), QString(), qint64(0), qint64(0)}};
  QFile file(folder + QStringLiteral("/Zorv2003.mdb"));
  if (!file.open(QIODevice::WriteOnly) || file.write(catalog::BuildJetDatabase({catalogo::TabelaConexoes(linhas)})) < 0)
    throw std::runtime_error("cannot write the catalogue " + file.fileName().toStdString());
}

RelayedEditor::RelayedEditor(const QStringList& extra) {
  if (!exeDir_.isValid()) throw std::runtime_error("cannot create a temporary executable folder");
  path_ = server_.CreateDatabase(QStringLiteral("regras.fdb"), extra);
  relay_ = std::make_unique<TcpRelay>(server_.Port());
  WriteServerCatalogue(exeDir_.path(), QStringLiteral("Servidor"), server_.ServerName(relay_->Port()), path_,
                       server_.User(), server_.Password());
  ConfigureInterbase(checker_, server_.ServerName(), path_, server_.User(), server_.Password());
  sysutils::SetExecutableDirOverride(exeDir_.path());

  // Unit start-up of the program, then the editor, whose creation shows the chooser.
  dataaccess::IniciaRegistroConexoes();
  connection::NomeConexaoSelecionada.clear();
  previousUi_ = ui::SetUi(&ScriptedUi());
  ScriptedUi().modalHandlers.push_back([](QDialog* dialog) {
    auto* chooser = qobject_cast<connection::TFormConfigConexao*>(dialog);
    if (!chooser) throw std::runtime_error("the first modal dialog is not the connection chooser");
    chooser->BitBtnConfirmar()->click();
    return int(ui::mrNone);
  });
  editor_ = std::make_unique<rules::TFormCadastroRegraFormulario>();
  if (editor_->StartupFalhou() || ui::Application().Terminated()) {
    const QString shown = ScriptedUi().BoxTexts().join(QStringLiteral(" / "));
    editor_.reset();
    throw std::runtime_error("start-up did not end connected: " + shown.toStdString());
  }
  editor_->show();
  editor_->activateWindow();
  WaitFor([this] { return editor_->EditCodRegra()->hasFocus(); });
}

RelayedEditor::~RelayedEditor() {
  relay_->Disarm();
  relay_->Restore();
  editor_.reset();
  delete connection::DMConexaoRegra;
  dataaccess::EncerraRegistroConexoes();
  sysutils::SetExecutableDirOverride(QString());
  ui::SetUi(previousUi_);
  checker_.Close();
  // The database goes with the fixture: the server need not shut down in order, which can take it
  // seconds after a cut.
  server_.Kill();
}

driver::TSQLConnection& RelayedEditor::Checker() {
  // The server may have died or been started again since the last check.
  if (checker_.Connected()) {
    try {
      driver::TSQLQuery ping;
      ping.SetSQLConnection(&checker_);
      ping.SetSQL(QStringLiteral("select 1 from rdb$database"));
      ping.Open();
      ping.Close();
    } catch (const std::exception&) {
      checker_.Close();
    }
  }
  checker_.Open();
  return checker_;
}

QStringList RelayedEditor::Rows(const QString& select) { return testsupport::Rows(Checker(), select); }

int RelayedEditor::Exec(const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&Checker());
  q.SetSQL(sql);
  return q.ExecSQL();
}

bool RelayedEditor::ServerAnswers() {
  try {
    Rows(QStringLiteral("select 1 from rdb$database"));
    return true;
  } catch (const std::exception&) {
    checker_.Close();
    return false;
  }
}

QString RelayedEditor::RestartServer() {
  QFile out(server_.Root() + QStringLiteral("/server.out"));
  const QString last = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()).trimmed() : QString();
  checker_.Close();
  server_.Restart();
  return last;
}

}  // namespace testsupport
