#pragma once
// Writing a whole file so that its path holds either what was there before or the complete new
// contents: the bytes go to a temporary file in the same folder, which is then renamed.
#include <QByteArray>
#include <QString>

namespace catalog {

enum class TExistingFile { Keep, Replace };

// The permissions of a new file when the caller gives none: 0666 less the process's umask.
inline constexpr int kUmaskMode = -1;

// With Keep, a file already at `path` is left alone and EInOutError says it exists (checked by
// the rename itself, so a file appearing meanwhile is not overwritten either). `mode` gives the
// file's permissions (0600: for the user alone). Raises sysutils::EInOutError naming the file on
// any failure; the temporary file is removed then.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, TExistingFile existing, int mode = kUmaskMode);

// The permissions of an existing file (as for WriteFileAtomically's mode), or kUmaskMode when it
// cannot be read.
int FileMode(const QString& path);

// The lock that every writer of one file holds from reading it until its new contents are in
// place, so that two writers never work from the same old contents. It is held on a lock file
// beside the file (".<name>.lock"), not on the file itself, which each write replaces. Raises
// EInOutError naming the file when the lock file cannot be created (a folder this user cannot
// write) or another writer holds the lock for longer than `timeoutMs`.
class TWriteLock {
 public:
  TWriteLock(const QString& path, int timeoutMs);
  ~TWriteLock();
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace catalog
