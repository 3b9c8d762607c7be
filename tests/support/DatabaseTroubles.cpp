#include "support/DatabaseTroubles.h"

#include <cstdio>

namespace testsupport {

namespace {
std::unique_ptr<driver::TSQLConnection> Open(const QStringList& lines) {
  auto c = std::make_unique<driver::TSQLConnection>();
  c->SetDriverName(QStringLiteral("Interbase"));
  c->SetLoginPrompt(false);
  c->Params() = lines;
  c->Open();
  return c;
}
}  // namespace

int64_t AttachmentId(driver::TSQLConnection& connection) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&connection);
  q.SetSQL(QStringLiteral("select current_connection from rdb$database"));
  q.Open();
  const int64_t id = q.AsLargeInt(0);
  q.Close();
  return id;
}

void KillAttachment(const QStringList& lines, int64_t attachmentId) {
  auto killer = Open(lines);
  driver::TSQLQuery q;
  q.SetSQLConnection(killer.get());
  q.SetSQL(QStringLiteral("delete from mon$attachments where mon$attachment_id = :id"));
  q.Params().ParamByName(QStringLiteral("id")).SetAsInteger(static_cast<int32_t>(attachmentId));
  q.ExecSQL();
  killer->Close();
}

RowLockHolder::RowLockHolder(const QStringList& lines, const QString& update) : connection_(Open(lines)) {
  connection_->StartTransaction();
  driver::TSQLQuery q;
  q.SetSQLConnection(connection_.get());
  q.SetSQL(update);
  q.ExecSQL();
}

RowLockHolder::~RowLockHolder() {
  if (committer_.joinable()) committer_.join();
  try {
    if (connection_->InTransaction()) connection_->Rollback();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RowLockHolder: rollback failed: %s\n", e.what());
  }
}

bool RowLockHolder::Committed() {
  const bool begun = begun_.load();
  if (begun && committer_.joinable()) committer_.join();
  return begun && committed_.load();
}

void RowLockHolder::CommitAfter(std::chrono::milliseconds delay) {
  committer_ = std::thread([this, delay] {
    std::this_thread::sleep_for(delay);
    try {
      begun_ = true;
      connection_->Commit();
      committed_ = true;
    } catch (const std::exception& e) {
      // Seen by the test as a commit that never happened.
      std::fprintf(stderr, "RowLockHolder: commit failed: %s\n", e.what());
    }
  });
}

}  // namespace testsupport
