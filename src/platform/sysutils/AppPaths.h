#pragma once
// Where the program's own files lie. The catalogue and zorv-regras.ini are searched in these
// folders, the first that has the file wins:
//   1. the executable's folder (whatever the current folder is), so that a program unpacked into
//      a folder of its own keeps everything beside it; not when the executable lies in a folder of
//      the system's programs (/usr/bin, /usr/local/bin, /opt/NAME/bin): that folder belongs to the
//      package manager and is shared by every program, and root could write there by mistake;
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

// True for a folder of installed programs: /usr and every folder below it, /bin, /sbin, and
// /opt/NAME/bin.
bool IsSystemProgramDir(const QString& dir);
// True when the executable's folder is a place of the program's own files: a folder install, not
// a program installed into the system's folders.
bool ExecutableDirHoldsFiles();

// $XDG_CONFIG_HOME/zorv-regras, or ~/.config/zorv-regras when the variable is unset, empty or not
// an absolute path (as the XDG base directory rules say). The folder may not exist.
QString UserConfigDir();
// /etc/zorv-regras.
QString SystemConfigDir();
// Tests keep the machine's folder out of their way; an empty path restores the real one.
void SetSystemConfigDirOverride(const QString& dir);
// The folders in the order they are searched (the executable's only when it holds files).
QStringList ConfigSearchDirs();

// Full path of `name` in the first folder of ConfigSearchDirs() that has it. When none has it: the
// path where a new file belongs (NewConfigFilePath).
QString FindConfigFile(const QString& name);
// Where a new file of the program belongs: beside the executable in a folder install that this
// user may write to, otherwise in the user's configuration folder. It is the first searched place
// this user can put the file in, and so the place that messages about a missing file name.
QString NewConfigFilePath(const QString& name);

// FindConfigFile("zorv-regras.ini").
QString SettingsFilePath();
// A value of the settings file ("Group/Key", or "Key" for the top level), or the default when no
// settings file exists or it lacks the key.
QString ReadSetting(const QString& key, const QString& defaultValue);

}  // namespace sysutils
