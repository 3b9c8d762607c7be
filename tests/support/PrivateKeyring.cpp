#include "support/PrivateKeyring.h"

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace testsupport {

namespace {

// The login keyring's password: the tests' own, made up here.
const QByteArray kKeyringPassword = "chaveiro-de-teste";

const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateKeyring::PrivateKeyring(TKind kind) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create the keyring's folder");
  for (const char* sub : {"home", "run", "bus"}) QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
  QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString config = dir_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QString::fromLatin1(kBusConfig).arg(dir_.filePath(QStringLiteral("bus"))).toUtf8()) < 0)
    throw std::runtime_error("cannot write the bus configuration");
  file.close();

  bus_.setProgram(QStringLiteral("dbus-daemon"));
  bus_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
  bus_.setStandardErrorFile(QProcess::nullDevice());
  bus_.start();
  if (!bus_.waitForStarted(10000)) throw std::runtime_error("dbus-daemon did not start");
  QElapsedTimer timer;
  timer.start();
  QByteArray out;
  while (!out.contains('\n') && timer.elapsed() < 10000 && bus_.state() == QProcess::Running) {
    bus_.waitForReadyRead(200);
    out += bus_.readAllStandardOutput();
  }
  address_ = QString::fromUtf8(out).trimmed();
  if (address_.isEmpty()) throw std::runtime_error("dbus-daemon gave no address");
  if (kind == TKind::BusOnly) return;

  QProcess keyring;
  keyring.setProcessEnvironment(Environment());
  keyring.setStandardOutputFile(QProcess::nullDevice());
  keyring.setStandardErrorFile(QProcess::nullDevice());
  keyring.start(QStringLiteral("gnome-keyring-daemon"),
                {QStringLiteral("--daemonize"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!keyring.waitForStarted(10000)) throw std::runtime_error("gnome-keyring-daemon did not start");
  keyring.write(kKeyringPassword);
  keyring.closeWriteChannel();
  keyring.waitForFinished(20000);
  WaitForName(QStringLiteral("org.freedesktop.secrets"));
  int rc = -1;
  const QString pid = Run(QStringLiteral("dbus-send"),
                          {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                           QStringLiteral("string:org.freedesktop.secrets")},
                          {}, &rc);
  keyringPid_ = pid.section(QLatin1Char(' '), -1).toLongLong();
}

PrivateKeyring::~PrivateKeyring() {
  if (keyringPid_ > 0) ::kill(static_cast<pid_t>(keyringPid_), SIGTERM);
  if (bus_.state() != QProcess::NotRunning) {
    bus_.terminate();
    if (!bus_.waitForFinished(5000)) {
      bus_.kill();
      bus_.waitForFinished(5000);
    }
  }
}

QProcessEnvironment PrivateKeyring::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("home/.local/share")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
  return env;
}

QString PrivateKeyring::Run(const QString& program, const QStringList& args, const QByteArray& input,
                            int* exitCode) const {
  QProcess p;
  QProcessEnvironment env = Environment();
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(10000)) throw std::runtime_error(program.toStdString() + " did not start");
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(30000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

void PrivateKeyring::WaitForName(const QString& name) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20000) {
    int rc = -1;
    const QString reply = Run(QStringLiteral("dbus-send"),
                              {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name},
                              {}, &rc);
    if (rc == 0 && reply.contains(QLatin1String("true"))) return;
    QThread::msleep(50);
  }
  throw std::runtime_error("no " + name.toStdString() + " on the private bus");
}

QString PrivateKeyring::Lookup(const QStringList& attributes, int* exitCode) const {
  return Run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes, {}, exitCode);
}

QString PrivateKeyring::ListAll() const {
  return Run(QStringLiteral("secret-tool"),
             {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("aplicacao"), QStringLiteral("zorv-regras")},
             {}, nullptr);
}

ScopedVariable::ScopedVariable(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
  if (value.isNull())
    qunsetenv(name);
  else
    qputenv(name, value);
}

ScopedVariable::~ScopedVariable() {
  if (had_)
    qputenv(name_, old_);
  else
    qunsetenv(name_);
}

}  // namespace testsupport
