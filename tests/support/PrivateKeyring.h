#pragma once
// A desktop keyring of the test's own: a private D-Bus session bus (dbus-daemon with a
// configuration that activates no service, so nothing starts on demand) and, unless asked
// otherwise, a real GNOME Keyring daemon on it whose login keyring is unlocked with a known
// password, in a home folder of its own. Both are stopped with the object. Throws
// std::runtime_error when they do not start.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class PrivateKeyring {
 public:
  enum class TKind { WithKeyring, BusOnly };
  explicit PrivateKeyring(TKind kind = TKind::WithKeyring);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // The bus address, for DBUS_SESSION_BUS_ADDRESS.
  const QString& Address() const { return address_; }
  // The environment of a program that is to use this keyring (the test's own with the bus and the
  // keyring's folders).
  QProcessEnvironment Environment() const;

  // What `secret-tool lookup` answers for these attribute names and values (its exit code in
  // `exitCode`); the secret itself, or nothing.
  QString Lookup(const QStringList& attributes, int* exitCode = nullptr) const;
  // Every item, as `secret-tool search --all` lists them (for messages).
  QString ListAll() const;

 private:
  QString Run(const QString& program, const QStringList& args, const QByteArray& input, int* exitCode) const;
  void WaitForName(const QString& name);

  QTemporaryDir dir_;
  QProcess bus_;
  QString address_;
  qint64 keyringPid_ = 0;
};

// Sets or removes (value null) an environment variable of this process until the end of the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const QByteArray& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace testsupport
