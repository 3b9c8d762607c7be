#include "support/RelayedEditor.h"

#include <QFile>
#include <stdexcept>

#include "connection/DMConexao.h"
#include "platform/sysutils/AppPaths.h"
#include "rules/CadastroRegraFormulario.h"
#include "support/EditorStartup.h"
#include "support/FirebirdSetup.h"

namespace testsupport {

RelayedEditor::RelayedEditor(const QStringList& extra) {
  if (!exeDir_.isValid()) throw std::runtime_error("cannot create a temporary executable folder");
  path_ = server_.CreateDatabase(QStringLiteral("regras.fdb"), extra);
  relay_ = std::make_unique<TcpRelay>(server_.Port());
  WriteCatalogue(exeDir_.path(), QStringLiteral("Servidor"), server_.ServerName(relay_->Port()), path_,
                 server_.User(), server_.Password());
  ConfigureInterbase(checker_, server_.ServerName(), path_, server_.User(), server_.Password());
  sysutils::SetExecutableDirOverride(exeDir_.path());

  editor_ = StartEditor(previousUi_);
}

rules::TFormCadastroRegraFormulario& RelayedEditor::SecondEditor() {
  if (second_) return *second_;
  if (!secondExeDir_.isValid()) throw std::runtime_error("cannot create a temporary executable folder");
  secondRelay_ = std::make_unique<TcpRelay>(server_.Port());
  WriteCatalogue(secondExeDir_.path(), QStringLiteral("Servidor"), server_.ServerName(secondRelay_->Port()), path_,
                 server_.User(), server_.Password());
  sysutils::SetExecutableDirOverride(secondExeDir_.path());
  // Confirming the chooser replaces the data module, with its connection: the first editor's
  // stays alive, owned here.
  firstModule_ = connection::DMConexaoRegra;
  connection::DMConexaoRegra = nullptr;
  second_ = StartEditor(secondPreviousUi_);
  return *second_;
}

TcpRelay& RelayedEditor::SecondRelay() {
  SecondEditor();
  return *secondRelay_;
}

RelayedEditor::~RelayedEditor() {
  relay_->Disarm();
  relay_->Restore();
  if (secondRelay_) {
    secondRelay_->Disarm();
    secondRelay_->Restore();
  }
  second_.reset();
  EndEditor(editor_, previousUi_);
  delete firstModule_;
  checker_.Close();
  // The database goes with the fixture: the server need not shut down in order, which can take it
  // seconds after a cut.
  server_.Kill();
}

driver::TSQLConnection& RelayedEditor::Checker() {
  // The server may have died or been started again since the last check.
  ReopenIfDead(checker_);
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
