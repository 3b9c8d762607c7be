#pragma once
// The rule editor started the way the program starts it, against a private Firebird server that
// it reaches through a loopback relay: the catalogue beside a temporary executable folder names
// the relay's port as the server, the connection chooser is confirmed through the scripted ui
// service, and the editor is shown (offscreen in tests). A second connection of the fixture goes
// straight to the server and sees only committed work.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/driver/SqlExpr.h"
#include "support/PrivateFirebirdServer.h"
#include "support/TcpRelay.h"

namespace connection {
class TDMConexaoRegra;
}
namespace rules {
class TFormCadastroRegraFormulario;
}
namespace ui {
class IUiService;
}

namespace testsupport {

class RelayedEditor {
 public:
  // extra: statements run on the new database after the schema.
  // Throws std::runtime_error when start-up does not end with the editor connected.
  explicit RelayedEditor(const QStringList& extra = {});
  ~RelayedEditor();
  RelayedEditor(const RelayedEditor&) = delete;
  RelayedEditor& operator=(const RelayedEditor&) = delete;

  rules::TFormCadastroRegraFormulario& Editor() { return *editor_; }
  PrivateFirebirdServer& Server() { return server_; }
  TcpRelay& Relay() { return *relay_; }

  // A second user's editor on the same database, started on the first call the way the program
  // starts it: its own catalogue names a relay of its own, and it works on an attachment of its
  // own. The first editor keeps its connection (the slot registry then describes the second's).
  rules::TFormCadastroRegraFormulario& SecondEditor();
  TcpRelay& SecondRelay();
  const QString& DatabasePath() const { return path_; }

  // Through the fixture's own connection, straight to the server, each in a transaction of its
  // own: the rows of a select (values joined with "|", NULL as "<null>"), and a statement.
  QStringList Rows(const QString& select);
  int Exec(const QString& sql);

  // Whether the server answers the fixture's own connection.
  bool ServerAnswers();
  // Starts the server again after it died (the database stays); answers what the dead server
  // wrote on its way out.
  QString RestartServer();

 private:
  driver::TSQLConnection& Checker();

  PrivateFirebirdServer server_;
  QString path_;
  std::unique_ptr<TcpRelay> relay_;
  QTemporaryDir exeDir_;
  driver::TSQLConnection checker_;
  ui::IUiService* previousUi_ = nullptr;
  std::unique_ptr<rules::TFormCadastroRegraFormulario> editor_;
  // The second user's editor, its relay and folder, and the first user's data module, which
  // the second's start-up would otherwise replace.
  std::unique_ptr<TcpRelay> secondRelay_;
  QTemporaryDir secondExeDir_;
  connection::TDMConexaoRegra* firstModule_ = nullptr;
  ui::IUiService* secondPreviousUi_ = nullptr;
  std::unique_ptr<rules::TFormCadastroRegraFormulario> second_;
};

}  // namespace testsupport
