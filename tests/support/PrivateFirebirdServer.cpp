#include "support/PrivateFirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/FirebirdSetup.h"

extern char** environ;

namespace testsupport {

namespace {

const QString kFirebirdHome = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const char* const kServer = "/usr/sbin/firebird";

[[noreturn]] void Fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A loopback port nobody listens on right now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    Fail(QStringLiteral("no free loopback port: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  }
  const int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

void Link(const QString& target, const QString& link) {
  if (!QFile::link(target, link)) Fail(QStringLiteral("cannot link %1 to %2").arg(link, target));
}

void Copy(const QString& from, const QString& to) {
  if (!QFile::copy(from, to)) Fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

int g_serial = 0;

}  // namespace

PrivateFirebirdServer::PrivateFirebirdServer() : root_(QDir::tempPath() + QStringLiteral("/zorv-fbserver-XXXXXX")) {
  if (!root_.isValid()) Fail(QStringLiteral("cannot create the server's root folder"));
  EnsureFirebirdLockFolder();
  password_ = QStringLiteral("Zv%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
  ipcName_ = QStringLiteral("zorv_%1_%2").arg(getpid()).arg(++g_serial);
  port_ = FreePort();
  WriteRoot();
  CreateSecurityDatabase();
  Start();
}

PrivateFirebirdServer::~PrivateFirebirdServer() {
  try {
    Stop();
  } catch (...) {
  }
}

QString PrivateFirebirdServer::ServerName(int port) const {
  return QStringLiteral("%1/%2").arg(Host()).arg(port == 0 ? port_ : port);
}

void PrivateFirebirdServer::WriteRoot() {
  const QString root = root_.path();
  // The root is searched by the server: it must be reachable by the user it runs as.
  QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  for (const char* sub : {"plugins", "intl", "lock", "data", "tmp"}) QDir(root).mkpath(QString::fromLatin1(sub));
  for (const QFileInfo& plugin : QDir(kFirebirdHome + QStringLiteral("/plugins")).entryInfoList(QDir::Files))
    Link(plugin.absoluteFilePath(), root + QStringLiteral("/plugins/") + plugin.fileName());
  // The international module finds its configuration next to its own real file: a copy, not a link.
  Copy(kFirebirdHome + QStringLiteral("/intl/libfbintl.so"), root + QStringLiteral("/intl/libfbintl.so"));
  Copy(kFirebirdHome + QStringLiteral("/intl/fbintl.conf"), root + QStringLiteral("/intl/fbintl.conf"));
  Link(kFirebirdHome + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg"));
  Link(kFirebirdHome + QStringLiteral("/lib"), root + QStringLiteral("/lib"));
  Link(kFirebirdHome + QStringLiteral("/UDF"), root + QStringLiteral("/UDF"));
  Copy(kFirebirdHome + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"));

  QFile databases(root + QStringLiteral("/databases.conf"));
  if (!databases.open(QIODevice::WriteOnly)) Fail(QStringLiteral("cannot write databases.conf"));
  databases.close();

  // The traffic goes unencrypted, so that the relay can find a statement's text in it and cut
  // the link right there.
  QFile conf(root + QStringLiteral("/firebird.conf"));
  if (!conf.open(QIODevice::WriteOnly)) Fail(QStringLiteral("cannot write firebird.conf"));
  const QString text = QStringLiteral(
                           "RemoteServicePort = %1\n"
                           "RemoteBindAddress = 127.0.0.1\n"
                           "RemoteAuxPort = 0\n"
                           "SecurityDatabase = %2/security3.fdb\n"
                           "IpcName = %3\n"
                           "ServerMode = Super\n"
                           "GuardianOption = 0\n"
                           "AuthServer = Srp\n"
                           "AuthClient = Srp\n"
                           "UserManager = Srp\n"
                           "WireCrypt = Disabled\n"
                           "DatabaseAccess = Full\n"
                           "TempDirectories = %2/tmp\n")
                           .arg(port_)
                           .arg(root, ipcName_);
  conf.write(text.toUtf8());
  conf.close();
}

void PrivateFirebirdServer::CreateSecurityDatabase() {
  // Made once per test process (it takes seconds) and copied into every server's root.
  static std::mutex mutex;
  static QString templatePath;
  static QString templatePassword;
  std::lock_guard<std::mutex> lock(mutex);
  const QString target = root_.path() + QStringLiteral("/security3.fdb");
  if (!templatePath.isEmpty()) {
    password_ = templatePassword;
    if (!QFile::copy(templatePath, target)) Fail(QStringLiteral("cannot copy the security database"));
    return;
  }

  // The embedded engine of an isql child that sees only this root writes the SYSDBA password.
  QProcess isql;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), root_.path());
  env.insert(QStringLiteral("FIREBIRD_LOCK"), root_.path() + QStringLiteral("/lock"));
  env.insert(QStringLiteral("FIREBIRD_TMP"), root_.path() + QStringLiteral("/tmp"));
  isql.setProcessEnvironment(env);
  isql.setWorkingDirectory(root_.path());
  isql.setProcessChannelMode(QProcess::MergedChannels);
  isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"), User()});
  if (!isql.waitForStarted(10000)) Fail(QStringLiteral("cannot start isql-fb: %1").arg(isql.errorString()));
  const QString script = QStringLiteral(
                             "create database '%1';\n"
                             "create user %2 password '%3' using plugin Srp;\n"
                             "commit;\n"
                             "exit;\n")
                             .arg(target, User(), password_);
  isql.write(script.toUtf8());
  isql.closeWriteChannel();
  if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
      !QFile::exists(target)) {
    isql.kill();
    Fail(QStringLiteral("cannot create the security database: %1").arg(QString::fromLocal8Bit(isql.readAll())));
  }
  const QString copy = ProcessScratchFolder() + QStringLiteral("/security3-template.fdb");
  if (!QFile::copy(target, copy)) Fail(QStringLiteral("cannot keep the security database"));
  templatePath = copy;
  templatePassword = password_;
}

void PrivateFirebirdServer::Start() {
  if (pid_ > 0) return;
  const QByteArray logPath = QFile::encodeName(root_.path() + QStringLiteral("/server.out"));
  const QByteArray firebird = "FIREBIRD=" + QFile::encodeName(root_.path());
  const QByteArray lock = "FIREBIRD_LOCK=" + QFile::encodeName(root_.path() + QStringLiteral("/lock"));
  const QByteArray tmp = "FIREBIRD_TMP=" + QFile::encodeName(root_.path() + QStringLiteral("/tmp"));
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "FIREBIRD", 8) != 0) envp.push_back(*e);
  envp.push_back(const_cast<char*>(firebird.constData()));
  envp.push_back(const_cast<char*>(lock.constData()));
  envp.push_back(const_cast<char*>(tmp.constData()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(kServer), nullptr};
  const QByteArray rootPath = QFile::encodeName(root_.path());

  const pid_t pid = fork();
  if (pid < 0) Fail(QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  if (pid == 0) {
    // A process group of its own: signals meant for the tests never reach it, and it is stopped
    // with all it may start.
    setpgid(0, 0);
    // The test process may block or ignore signals in this thread; the server must get its own.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_DFL);
    const int out = open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (chdir(rootPath.constData()) != 0) _exit(126);
    execve(kServer, argv, envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  pid_ = pid;
  WaitUntilListening();
}

void PrivateFirebirdServer::WaitUntilListening() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20000) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      Fail(QStringLiteral("the Firebird server ended at start:\n%1").arg(Log()));
    }
    if (Accepts(port_)) return;
    QThread::msleep(5);
  }
  Kill();
  Fail(QStringLiteral("the Firebird server does not listen on port %1:\n%2").arg(port_).arg(Log()));
}

QString PrivateFirebirdServer::Log() const {
  QString text;
  for (const char* name : {"server.out", "firebird.log"}) {
    QFile f(root_.path() + QLatin1Char('/') + QString::fromLatin1(name));
    if (f.open(QIODevice::ReadOnly)) text += QString::fromLocal8Bit(f.readAll());
  }
  return text;
}

void PrivateFirebirdServer::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      kill(-pid_, SIGKILL);  // anything left in its group
      pid_ = -1;
      return;
    }
    QThread::msleep(10);
  }
  Kill();
}

void PrivateFirebirdServer::Kill() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void PrivateFirebirdServer::Restart() {
  Stop();
  Start();
}

QString PrivateFirebirdServer::PlaceDatabase(const QString& name, const QString& file) {
  const QString path = root_.path() + QStringLiteral("/data/") + name;
  QFile::remove(path);
  if (!QFile::copy(file, path)) Fail(QStringLiteral("cannot copy %1 into the server's data folder").arg(file));
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

QString PrivateFirebirdServer::CreateDatabase(const QString& name, const QStringList& extra) {
  const QString path = root_.path() + QStringLiteral("/data/") + name;
  // A copy of the detached template: from here on only this server opens the file.
  CopySchemaTemplate(path);
  RunStatements(ServerName() + QLatin1Char(':') + path, false, User(), password_, extra);
  return path;
}

}  // namespace testsupport
