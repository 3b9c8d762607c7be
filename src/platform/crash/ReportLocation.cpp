#include "platform/crash/ReportLocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/crash/ReportFile.h"
#include "platform/sysutils/AppPaths.h"

namespace crash {

bool CanWriteFile(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  if (QFileInfo::exists(path)) {
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
  }
  // Reports are replaced through a temporary file of the same folder, so the folder must take new
  // files too.
  const QByteArray probe = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.bugreport-") +
                                             QString::number(::getpid()));
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.constData());
  return true;
}

TReportLocation ChooseReportLocation() {
  TReportLocation location;
  // A program installed into the system's folders keeps nothing beside itself.
  const bool besideFirst = sysutils::ExecutableDirHoldsFiles();
  const QString beside = sysutils::ExecutableDir() + QLatin1Char('/') + QLatin1String(kReportFileName);
  if (besideFirst && CanWriteFile(beside)) {
    location.path = beside;
    return location;
  }
  const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!dataDir.isEmpty() && QDir().mkpath(dataDir)) {
    const QString inData = dataDir + QLatin1Char('/') + QLatin1String(kReportFileName);
    if (CanWriteFile(inData)) {
      location.path = inData;
      location.inDataFolder = besideFirst;
      return location;
    }
  }
  location.error =
      besideFirst ? QStringLiteral("Não foi possível gravar em %1 nem na pasta de dados do usuário (%2).")
                        .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(dataDir))
                  : QStringLiteral("Não foi possível gravar na pasta de dados do usuário (%1).")
                        .arg(QDir::toNativeSeparators(dataDir));
  return location;
}

}  // namespace crash
