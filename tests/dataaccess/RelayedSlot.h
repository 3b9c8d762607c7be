#pragma once
// The default connection slot as the start-up leaves it, on real faults: a private Firebird server
// reached through a loopback relay, its TSQLConnection (InterBase lines) recorded in slot 0, and
// a window owning the client datasets it obtains from the layer. A second connection that goes
// straight to the server (never through the relay) checks what the database really holds.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "dataaccess/UClassDataAccess.h"
#include "platform/driver/SqlExpr.h"
#include "support/PrivateFirebirdServer.h"
#include "support/TcpRelay.h"

namespace testsupport {

class RelayedSlot {
 public:
  // extra: statements run after the schema (triggers, seed rows).
  explicit RelayedSlot(const QStringList& extra = {});
  ~RelayedSlot();
  RelayedSlot(const RelayedSlot&) = delete;
  RelayedSlot& operator=(const RelayedSlot&) = delete;

  PrivateFirebirdServer& Server() { return server_; }
  TcpRelay& Relay() { return *relay_; }
  // The connection of slot 0 (through the relay).
  driver::TSQLConnection& Connection() { return connection_; }
  QWidget& Window() { return *window_; }

  // A client dataset of the window, as the windows obtain them (slot index -1).
  dataaccess::TClientDataSetZorv* NewClientDataSet();
  // The layer's query behind a client dataset of the window.
  dataaccess::TSQLQueryZorv* QueryOf(const dataaccess::TClientDataSetZorv* clientDataSet);

  // Parameter lines that reach the server directly (for a second attachment).
  QStringList DirectLines() const;

  // Runs a statement, and reads one integer, on the checking connection (straight to the server,
  // each in a transaction of its own, so that only committed work is seen).
  int Exec(const QString& sql);
  int64_t Integer(const QString& sql);
  // Every row, each column as text; and the first column of every row.
  QList<QStringList> Rows(const QString& sql);
  QStringList Column(const QString& sql);

 private:
  driver::TSQLConnection& Checker();

  PrivateFirebirdServer server_;
  QString path_;
  std::unique_ptr<TcpRelay> relay_;
  driver::TSQLConnection connection_;
  driver::TSQLConnection checker_;
  std::unique_ptr<QWidget> window_;
};

// Answers the next database-error dialog: keeps its detail text (line breaks as "\n"), runs
// `before` (restoring the relay, for instance) and presses the named button.
void AnswerErrorDialog(QStringList* details, std::function<void()> before,
                       const QString& button = QStringLiteral("BitBtnTentarNovamente"));

}  // namespace testsupport
