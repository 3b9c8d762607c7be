#include "platform/sysutils/AppPaths.h"

#include <QFileInfo>
#include <QSettings>
#include <unistd.h>

#include <climits>

namespace sysutils {

namespace {
QString& Override() {
  static QString dir;
  return dir;
}
}  // namespace

QString ExecutableDir() {
  if (!Override().isEmpty()) return Override();
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return QStringLiteral(".");
  return QFileInfo(QString::fromLocal8Bit(buf, static_cast<int>(n))).absolutePath();
}

void SetExecutableDirOverride(const QString& dir) { Override() = dir; }

QString SettingsFilePath() { return ExecutableDir() + QStringLiteral("/zorv-regras.ini"); }

QString ReadSetting(const QString& key, const QString& defaultValue) {
  const QString path = SettingsFilePath();
  if (!QFileInfo::exists(path)) return defaultValue;
  QSettings settings(path, QSettings::IniFormat);
  return settings.value(key, defaultValue).toString();
}

}  // namespace sysutils
