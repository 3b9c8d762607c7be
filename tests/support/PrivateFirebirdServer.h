#pragma once
// A Firebird server of the test's own on a free loopback port: a root folder of its own
// (FIREBIRD=<root> with its firebird.conf, security database, lock folder and databases), a
// SYSDBA password set through the embedded engine before the start, and /usr/sbin/firebird
// running as a child in a process group of its own, stopped by its pid. Kill() and Restart()
// serve the lost-connection tests.
#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class PrivateFirebirdServer {
 public:
  PrivateFirebirdServer();
  ~PrivateFirebirdServer();
  PrivateFirebirdServer(const PrivateFirebirdServer&) = delete;
  PrivateFirebirdServer& operator=(const PrivateFirebirdServer&) = delete;

  QString Host() const { return QStringLiteral("127.0.0.1"); }
  int Port() const { return port_; }
  QString User() const { return QStringLiteral("SYSDBA"); }
  // Made up for each test process; never a built-in value.
  const QString& Password() const { return password_; }
  // "127.0.0.1/<port>": the server part of a DataBase line (a relay may stand for the port).
  QString ServerName(int port = 0) const;

  // Creates a database on the server from the schema (plus `extra` statements) and answers its
  // path on the server. Only the server ever opens it.
  QString CreateDatabase(const QString& name, const QStringList& extra = {});
  // Copies a closed database file into the server's data folder as `name` and answers its path on
  // the server. Only the server opens it from then on.
  QString PlaceDatabase(const QString& name, const QString& file);

  // The server's root folder (its configuration, lock folder, databases and server.out).
  QString Root() const { return root_.path(); }

  void Start();
  // SIGTERM, then SIGKILL when it does not end.
  void Stop();
  // SIGKILL at once: the server dies under its open attachments.
  void Kill();
  void Restart();
  bool Running() const { return pid_ > 0; }

 private:
  void WriteRoot();
  void CreateSecurityDatabase();
  void WaitUntilListening();
  QString Log() const;

  QTemporaryDir root_;
  QString password_;
  QString ipcName_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
