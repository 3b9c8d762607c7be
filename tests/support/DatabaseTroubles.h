#pragma once
// Real trouble for a Firebird connection, made from a second attachment: killing an attachment
// through MON$ATTACHMENTS, and holding a row lock that is committed later (a real update conflict
// for whoever waits on that row).
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/driver/SqlExpr.h"

namespace testsupport {

// The attachment number of an open connection (CURRENT_CONNECTION).
int64_t AttachmentId(driver::TSQLConnection& connection);

// Deletes the attachment's row of MON$ATTACHMENTS from a second attachment opened with `lines`:
// the server shuts that attachment down.
void KillAttachment(const QStringList& lines, int64_t attachmentId);

// A second attachment that runs `update` in a transaction and keeps the row locked.
class RowLockHolder {
 public:
  RowLockHolder(const QStringList& lines, const QString& update);
  ~RowLockHolder();
  RowLockHolder(const RowLockHolder&) = delete;
  RowLockHolder& operator=(const RowLockHolder&) = delete;

  // Commits after `delay` on a thread of its own; returns at once.
  void CommitAfter(std::chrono::milliseconds delay);
  // The commit asked for with CommitAfter had begun when this is called, and it succeeded. The
  // server wakes a statement waiting on the row while it commits, before the committing thread
  // gets back: so what counts is that the commit had begun, and its outcome is waited for.
  bool Committed();

 private:
  std::unique_ptr<driver::TSQLConnection> connection_;
  std::thread committer_;
  std::atomic<bool> begun_{false};
  std::atomic<bool> committed_{false};
};

}  // namespace testsupport
