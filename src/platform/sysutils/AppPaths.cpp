/*
 * Decides in which folder the program's files are read and created. FindConfigFile walks the
 * folders of ConfigSearchDirs and falls back to NewConfigFilePath, so it answers a path even when
 * no file exists; ReadSetting builds on it. Both depend on ExecutableDir and IsSystemProgramDir to
 * tell whether the executable's folder takes part. The two overrides are plain shared strings
 * without a lock, where empty means no override.
 */
#include "platform/sysutils/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <unistd.h>

#include <climits>

namespace sysutils {

namespace {
const QString kAppFolder = QStringLiteral("zorv-regras");

QString& ExeOverride() {
  static QString dir;
  return dir;
}
QString& SystemOverride() {
  static QString dir;
  return dir;
}
}  // namespace

QString ExecutableDir() {
  if (!ExeOverride().isEmpty()) return ExeOverride();
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating null, so the length `n` bounds the conversion. On failure the
  // current folder stands in.
  if (n <= 0) return QStringLiteral(".");
  return QFileInfo(QString::fromLocal8Bit(buf, static_cast<int>(n))).absolutePath();
}

void SetExecutableDirOverride(const QString& dir) { ExeOverride() = dir; }

QString UserConfigDir() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(base + QLatin1Char('/') + kAppFolder);
}

QString SystemConfigDir() {
  return SystemOverride().isEmpty() ? QStringLiteral("/etc/") + kAppFolder : SystemOverride();
}

void SetSystemConfigDirOverride(const QString& dir) { SystemOverride() = dir; }

bool IsSystemProgramDir(const QString& dir) {
  // The anchors make the whole path count: "/usr/local/bin" and "/opt/x/bin" match, "/opt/x" and
  // "/usrlocal" do not. cleanPath first drops a trailing slash, which would otherwise defeat
  // "/bin".
  static const QRegularExpression kSystem(QStringLiteral("^(/usr(/.*)?|/s?bin|/opt/[^/]+/bin)$"));
  return kSystem.match(QDir::cleanPath(dir)).hasMatch();
}

bool ExecutableDirHoldsFiles() { return !IsSystemProgramDir(ExecutableDir()); }

QStringList ConfigSearchDirs() {
  if (!ExecutableDirHoldsFiles()) return {UserConfigDir(), SystemConfigDir()};
  return {ExecutableDir(), UserConfigDir(), SystemConfigDir()};
}

QString FindConfigFile(const QString& name) {
  for (const QString& dir : ConfigSearchDirs()) {
    const QString path = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) return path;
  }
  return NewConfigFilePath(name);
}

QString NewConfigFilePath(const QString& name) {
  const QString exeDir = ExecutableDir();
  // The write test applies to the folder, since the file itself need not exist yet.
  if (ExecutableDirHoldsFiles() && ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0)
    return exeDir + QLatin1Char('/') + name;
  return UserConfigDir() + QLatin1Char('/') + name;
}

QString SettingsFilePath() { return FindConfigFile(QStringLiteral("zorv-regras.ini")); }

QString ReadSetting(const QString& key, const QString& defaultValue) {
  const QString path = SettingsFilePath();
  if (!QFileInfo::exists(path)) return defaultValue;
  QSettings settings(path, QSettings::IniFormat);
  return settings.value(key, defaultValue).toString();
}

}  // namespace sysutils
