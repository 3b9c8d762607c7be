#include "platform/catalog/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sysutils/Exception.h"

namespace catalog {

namespace {

[[noreturn]] void Fail(const QString& path, const QString& what, int error) {
  throw sysutils::EInOutError(QStringLiteral("O arquivo \"%1\" não pode ser gravado: %2 (%3).")
                                  .arg(path, what, QString::fromLocal8Bit(std::strerror(error))));
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Renames without replacing an existing file.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without that flag: a hard link fails as well when the name exists.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes, TExistingFile existing, int mode) {
  const QFileInfo info(path);
  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  if (existing == TExistingFile::Keep && info.exists())
    throw sysutils::EInOutError(QStringLiteral("O arquivo \"%1\" já existe.").arg(path));
  QByteArray temp =
      QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(path, QStringLiteral("o arquivo temporário não pode ser criado na pasta"), errno);
  auto failAndClean = [&](const QString& what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.constData());
    Fail(path, what, error);
  };
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failAndClean(QStringLiteral("erro ao gravar o arquivo temporário"));
    written += n;
  }
  if (::fchmod(fd, mode == kUmaskMode ? NewFileMode() : static_cast<mode_t>(mode)) != 0) failAndClean(QStringLiteral("erro ao dar as permissões do arquivo"));
  if (::fsync(fd) != 0) failAndClean(QStringLiteral("erro ao gravar o arquivo temporário no disco"));
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.constData());
    Fail(path, QStringLiteral("erro ao fechar o arquivo temporário"), error);
  }
  const int rc = existing == TExistingFile::Replace ? std::rename(temp.constData(), target.constData())
                                                    : RenameNoReplace(temp.constData(), target.constData());
  if (rc != 0) {
    const int error = errno;
    ::unlink(temp.constData());
    if (error == EEXIST) throw sysutils::EInOutError(QStringLiteral("O arquivo \"%1\" já existe.").arg(path));
    Fail(path, QStringLiteral("erro ao dar ao arquivo temporário o nome final"), error);
  }
  // Make the new name itself durable.
  const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

int FileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return kUmaskMode;
  return static_cast<int>(st.st_mode & 07777);
}

TWriteLock::TWriteLock(const QString& path, int timeoutMs) {
  const QFileInfo info(path);
  const QString lockPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
  fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) Fail(path, QStringLiteral("o arquivo de trava \"%1\" não pode ser criado").arg(lockPath), errno);
  QElapsedTimer waited;
  waited.start();
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EINTR) || waited.elapsed() > timeoutMs) {
      ::close(fd_);
      fd_ = -1;
      if (error != EWOULDBLOCK && error != EINTR) Fail(path, QStringLiteral("a trava de gravação falhou"), error);
      throw sysutils::EInOutError(
          QStringLiteral("O arquivo \"%1\" está sendo gravado por outro programa; tente de novo em instantes.").arg(path));
    }
    ::usleep(20 * 1000);
  }
}

TWriteLock::~TWriteLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace catalog
