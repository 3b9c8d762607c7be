#pragma once
// Where the embedded Firebird engine of this process keeps its lock files.
//
// The engine's default folder is the machine's Firebird's (/tmp/firebird, firebird:firebird,
// 0770): a normal user cannot write it, and every embedded attachment then fails with "Permission
// denied". When this user cannot write it, the engine gets a private folder of the user's instead
// (FIREBIRD_LOCK, set before the client library loads, which reads it once).
//
// That is safe only because, in the engine's Super mode (the default), the engine locks a database
// file exclusively (flock) whatever its lock folder: a second process, of this user or another, or
// the machine's server, is refused with "Database already opened with engine instance,
// incompatible with current". In the Classic and SuperClassic modes processes share a file by
// meeting in one lock folder; there a private folder would let two of them write the same file
// unaware of each other, so embedded use is refused instead, with the reason.
#include <QString>
#include <sys/types.h>

#include <cstdint>

namespace driver::fb {

// The lock folder compiled into the Firebird client for Unix.
inline constexpr const char* kMachineLockFolder = "/tmp/firebird";

struct TLockFolderChoice {
  QString folder;          // the folder for FIREBIRD_LOCK; empty: the setting stays as it is
  bool ownFolder = false;  // a private folder of this user's replaces the machine's
};

// `current`: FIREBIRD_LOCK as found (a choice of the user's, kept); `machineFolderUsable`: whether
// this user can create files in the machine's folder; `runtimeDir`: the user's XDG_RUNTIME_DIR
// when it is usable, else empty (a folder of the temporary directory is used).
TLockFolderChoice ChooseLockFolder(const QString& current, bool machineFolderUsable, const QString& runtimeDir,
                                   const QString& tempDir, uid_t uid);

// Makes the folder (mode 0700) or checks the one there: it must be a real folder, not a link,
// owned by `uid` and closed to other users. False with the reason otherwise.
bool MakePrivateFolder(const QString& path, uid_t uid, QString* problem);

// Whether the engine opens database files exclusively under this ServerMode setting (the text of
// firebird.conf; empty or unknown is the engine's default, Super).
bool ExclusiveServerMode(const QString& serverMode);

// Chooses and prepares the folder; the Firebird client calls it just before it loads.
void PrepareEmbeddedLockFolder();

// Raises sysutils::EDatabaseError, with the reason, when the embedded engine must not open a
// database file in this process (see above). Needs the client loaded.
void CheckEmbeddedEngineUse();

// The line added to the engine's refusal of a file that another process holds, which the engine
// words for Windows sessions; empty when the status vector holds no such refusal.
QString OpenedElsewhereLine(const intptr_t* errors);

}  // namespace driver::fb
