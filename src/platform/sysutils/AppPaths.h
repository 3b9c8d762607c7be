#pragma once
// Where the program's own files lie. The catalogue and zorv-regras.ini are searched in three
// folders, the first that has the file wins:
//   1. the executable's folder (whatever the current folder is), so that a program unpacked into
//      a folder of its own keeps everything beside it;
//   2. the user's configuration folder, $XDG_CONFIG_HOME/zorv-regras (~/.config/zorv-regras);
//   3. the machine's configuration folder, /etc/zorv-regras.
#include <QString>
#include <QStringList>

namespace sysutils {

// Folder of the running executable, without a trailing separator. Works before any Qt
// application object exists.
QString ExecutableDir();
// Tests stand the program in another folder; an empty path restores the real one.
void SetExecutableDirOverride(const QString& dir);

// $XDG_CONFIG_HOME/zorv-regras, or ~/.config/zorv-regras when the variable is unset, empty or not
// an absolute path (as the XDG base directory rules say). The folder may not exist.
QString UserConfigDir();
// /etc/zorv-regras.
QString SystemConfigDir();
// Tests keep the machine's folder out of their way; an empty path restores the real one.
void SetSystemConfigDirOverride(const QString& dir);
// The three folders in the order they are searched.
QStringList ConfigSearchDirs();

// Full path of `name` in the first folder of ConfigSearchDirs() that has it. When none has it: the
// path where a new file belongs (NewConfigFilePath).
QString FindConfigFile(const QString& name);
// Where a new file of the program belongs: beside the executable when this user may write there
// (a folder install), otherwise in the user's configuration folder.
QString NewConfigFilePath(const QString& name);

// FindConfigFile("zorv-regras.ini").
QString SettingsFilePath();
// A value of the settings file ("Group/Key", or "Key" for the top level), or the default when no
// settings file exists or it lacks the key.
QString ReadSetting(const QString& key, const QString& defaultValue);

}  // namespace sysutils
