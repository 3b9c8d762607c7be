#pragma once
// Where the program's own files lie: the executable's folder (whatever the current folder is) and
// the settings file zorv-regras.ini beside the executable.
#include <QString>

namespace sysutils {

// Folder of the running executable, without a trailing separator. Works before any Qt
// application object exists.
QString ExecutableDir();
// Tests stand the program in another folder; an empty path restores the real one.
void SetExecutableDirOverride(const QString& dir);

// Full path of zorv-regras.ini beside the executable.
QString SettingsFilePath();
// A value of the settings file ("Group/Key", or "Key" for the top level), or the default when the
// file or the key is absent.
QString ReadSetting(const QString& key, const QString& defaultValue);

}  // namespace sysutils
