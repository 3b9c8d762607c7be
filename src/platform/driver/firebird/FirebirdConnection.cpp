#include "platform/driver/firebird/FirebirdConnection.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/driver/firebird/FirebirdCursor.h"
#include "platform/driver/firebird/FirebirdLockFolder.h"
#include "platform/driver/firebird/FirebirdShutdown.h"

namespace driver::fb {

DatabaseTarget ParseDatabase(const QString& value) {
  DatabaseTarget t;
  const int colon = value.indexOf(QLatin1Char(':'));
  if (colon <= 0) {
    // ":path" or a bare path: a local file for the embedded engine.
    t.embedded = true;
    t.attachName = colon == 0 ? value.mid(1) : value;
    t.host = QStringLiteral("localhost");
    return t;
  }
  t.attachName = value;
  t.host = value.left(colon);
  const int slash = t.host.indexOf(QLatin1Char('/'));
  if (slash >= 0) t.host.truncate(slash);
  return t;
}

FirebirdConnection::FirebirdConnection(const QStringList& params)
    : params_(params), rawStatus_(Master()->getStatus()), status_(rawStatus_.get()) {}

FirebirdConnection::~FirebirdConnection() { Close(); }

void FirebirdConnection::ReadSettings() {
  const ConnectionSettings s(params_);
  target_ = ParseDatabase(s.Value(QStringLiteral("DataBase")));
  user_ = s.Value(QStringLiteral("User_Name"));
  password_ = s.Value(QStringLiteral("Password"));
  role_ = s.Value(QStringLiteral("RoleName")).trimmed();
  charSetName_ = s.Value(QStringLiteral("ServerCharSet")).trimmed();
  codec_ = TextCodec::ForCharSet(charSetName_);

  const QString dialect = s.Value(QStringLiteral("SQLDialect"), QStringLiteral("3")).trimmed();
  bool ok = false;
  const int d = dialect.isEmpty() ? 3 : dialect.toInt(&ok);
  if (!dialect.isEmpty() && (!ok || d < 1 || d > 3))
    throw sysutils::EDatabaseError(QStringLiteral("Dialeto SQL inválido: '%1'").arg(dialect));
  dialect_ = static_cast<unsigned>(d);
  trimChar_ = s.Flag(QStringLiteral("Trim Char"), false);
  commitRetain_ = s.Flag(QStringLiteral("CommitRetain"), false);

  tpb_ = {isc_tpb_version3, isc_tpb_write};
  const QString isolation = s.Value(QStringLiteral("Interbase TransIsolation")).trimmed();
  if (isolation.isEmpty() || isolation.compare(QLatin1String("ReadCommited"), Qt::CaseInsensitive) == 0 ||
      isolation.compare(QLatin1String("DirtyRead"), Qt::CaseInsensitive) == 0) {
    // Firebird reads nothing uncommitted; dirty read is served as read committed.
    tpb_.push_back(isc_tpb_read_committed);
    tpb_.push_back(isc_tpb_rec_version);
  } else if (isolation.compare(QLatin1String("RepeatableRead"), Qt::CaseInsensitive) == 0) {
    tpb_.push_back(isc_tpb_concurrency);
  } else {
    throw sysutils::EDatabaseError(QStringLiteral("Isolamento de transação inválido: '%1'").arg(isolation));
  }
  if (s.Flag(QStringLiteral("WaitOnLocks"), true)) {
    // A wait on another transaction's lock ends after the connection's timeout with a lock
    // time-out, which is then handled as a deadlock: the locks of an attachment whose link died
    // stay on the server until it notices, and nothing may wait on them without bound.
    tpb_.push_back(isc_tpb_wait);
    // The server takes at most 32767 seconds.
    const auto seconds = static_cast<uint32_t>(std::min(s.TimeoutSeconds(), 32767));
    tpb_.insert(tpb_.end(), {isc_tpb_lock_timeout, 4, static_cast<unsigned char>(seconds),
                             static_cast<unsigned char>(seconds >> 8), static_cast<unsigned char>(seconds >> 16),
                             static_cast<unsigned char>(seconds >> 24)});
  } else {
    tpb_.push_back(isc_tpb_nowait);
  }
}

void FirebirdConnection::Open() {
  if (att_ != nullptr) return;
  ReadSettings();
  if (target_.embedded) CheckEmbeddedEngineUse();

  QByteArray user, password, role;
  try {
    user = codec_.Encode(user_);
    password = codec_.Encode(password_);
    role = codec_.Encode(role_);
  } catch (const sysutils::Exception& e) {
    throw ErrorOf(e.Message());
  }
  // Every step of the block is checked: a value the block cannot hold must not leave its line
  // out and attach without it (as another user, or without the character set).
  auto* st = &status_;
  Disposable<Firebird::IXpbBuilder> dpb(
      Master()->getUtilInterface()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0));
  Check();
  dpb->insertString(st, isc_dpb_user_name, user.constData());
  Check();
  if (!password.isEmpty()) {
    dpb->insertString(st, isc_dpb_password, password.constData());
    Check();
  }
  if (!role.isEmpty()) {
    dpb->insertString(st, isc_dpb_sql_role_name, role.constData());
    Check();
  }
  if (!charSetName_.isEmpty()) {
    dpb->insertString(st, isc_dpb_lc_ctype, charSetName_.toLatin1().constData());
    Check();
  }
  dpb->insertInt(st, isc_dpb_sql_dialect, static_cast<int>(dialect_));
  Check();
  // A local file is opened by the engine in this process, never through a server that may run here.
  if (target_.embedded) {
    dpb->insertString(st, isc_dpb_config, "Providers=Engine12");
    Check();
  }
  const unsigned length = dpb->getBufferLength(st);
  Check();
  const unsigned char* buffer = dpb->getBuffer(st);
  Check();

  const QByteArray name = QFile::encodeName(target_.attachName);
  const int timeout = AttachTimeoutSeconds(params_);
  bool timedOut = false;
  Ref<Firebird::IAttachment> att = AttachWithin(st, name, length, buffer, timeout, &timedOut);
  // A server that does not answer in time is as good as unreachable; an engine in this process
  // that does not is held by another.
  if (timedOut)
    throw ErrorOf((target_.embedded ? QString() : NetworkLine(target_.host) + QLatin1Char('\n')) +
                      AttachTimeoutMessage(target_.attachName, timeout),
                  target_.embedded ? sysutils::TDatabaseFault::Other : sysutils::TDatabaseFault::ConnectionLost);
  if (Failed(st)) {
    sysutils::EDatabaseError error = ErrorOf(st);
    const QString elsewhere = target_.embedded ? OpenedElsewhereLine(st->getErrors()) : QString();
    if (!elsewhere.isEmpty()) error = ErrorOf(error.Message() + QLatin1Char('\n') + elsewhere, error.Fault());
    EndQuietly(att, kDetach);
    throw error;
  }
  att_ = std::move(att);
  NoteAttached(this);
}

void FirebirdConnection::Close() noexcept {
  NoteDetached(this);
  DropSharedStatements();
  EndQuietly(tra_, kRollback);
  EndQuietly(retained_, kCommit);
  EndQuietly(att_, kDetach);
}

Ref<Firebird::ITransaction> FirebirdConnection::BeginTransaction(const TTransactionOptions& options) {
  if (att_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta"));
  std::vector<unsigned char> asked;
  const std::vector<unsigned char>* tpb = &tpb_;
  if (options.access == TTransactionAccess::taReadOnly || !options.protectedWrites.isEmpty() ||
      options.lockTimeoutSeconds > 0) {
    // The same isolation and lock waits, with what the options add.
    asked = tpb_;
    if (options.access == TTransactionAccess::taReadOnly) asked[1] = isc_tpb_read;
    for (const QString& table : options.protectedWrites) {
      // A name is stored as the server folds it: upper case unless it was quoted.
      const QString stored = table.startsWith(QLatin1Char('"')) && table.endsWith(QLatin1Char('"')) && table.size() > 1
                                 ? table.mid(1, table.size() - 2)
                                 : table.toUpper();
      const QByteArray name = codec_.Encode(stored);
      if (name.isEmpty() || name.size() > 255) throw ErrorOf(QStringLiteral("Nome de tabela inválido: '%1'").arg(table));
      asked.push_back(isc_tpb_lock_write);
      asked.push_back(static_cast<unsigned char>(name.size()));
      asked.insert(asked.end(), name.begin(), name.end());
      asked.push_back(isc_tpb_protected);
    }
    if (options.lockTimeoutSeconds > 0 && tpb_.back() == isc_tpb_wait) {
      const auto seconds = static_cast<uint32_t>(options.lockTimeoutSeconds);
      asked.push_back(isc_tpb_lock_timeout);
      asked.push_back(4);
      for (int shift = 0; shift < 32; shift += 8) asked.push_back(static_cast<unsigned char>(seconds >> shift));
    }
    tpb = &asked;
  }
  Ref<Firebird::ITransaction> t(att_->startTransaction(&status_, static_cast<unsigned>(tpb->size()), tpb->data()));
  Check();
  return t;
}

void FirebirdConnection::StartTransaction(const TTransactionOptions& options) {
  if (tra_ != nullptr) throw sysutils::EDatabaseError(QStringLiteral("Já existe uma transação ativa nesta conexão"));
  if (retained_ != nullptr && !End(retained_, &status_, kCommit)) {
    sysutils::EDatabaseError error = ErrorOf(&status_);
    EndQuietly(retained_, kRollback);
    throw error;
  }
  DropSharedStatements();
  tra_ = BeginTransaction(options);
}

void FirebirdConnection::Commit() {
  if (tra_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma transação ativa para confirmar"));
  // Nothing prepared for the transaction outlives it: a statement kept prepared holds its tables
  // (a later DROP would find them in use).
  DropSharedStatements();
  if (commitRetain_) {
    tra_->commitRetaining(&status_);
  } else {
    End(tra_, &status_, kCommit);
  }
  if (Failed(&status_)) {
    // A failed commit leaves the transaction open for a rollback, unless the connection is gone.
    sysutils::EDatabaseError error = ErrorOf(&status_);
    if (IsConnectionLost(status_.getErrors())) EndQuietly(tra_, kRollback);
    throw error;
  }
  // A retaining commit keeps the transaction's context; it is committed for good later.
  if (commitRetain_) retained_ = std::move(tra_);
}

int64_t FirebirdConnection::TransactionId() {
  if (tra_ == nullptr) return 0;
  const unsigned char items[] = {isc_info_tra_id};
  unsigned char out[32] = {};
  tra_->getInfo(&status_, sizeof items, items, sizeof out, out);
  Check();
  // The item, a two-byte length, then the number; all little-endian.
  if (out[0] != isc_info_tra_id) return 0;
  const unsigned length = out[1] | (unsigned(out[2]) << 8);
  if (length == 0 || length > 8 || 3 + length > sizeof out) return 0;
  uint64_t id = 0;
  for (unsigned i = 0; i < length; ++i) id |= uint64_t(out[3 + i]) << (8 * i);
  return static_cast<int64_t>(id);
}

bool FirebirdConnection::PrepareCommit(const QByteArray& description) {
  if (tra_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma transação ativa para confirmar"));
  if (commitRetain_) return false;
  DropSharedStatements();
  tra_->prepare(&status_, static_cast<unsigned>(description.size()),
                reinterpret_cast<const unsigned char*>(description.constData()));
  if (Failed(&status_)) {
    sysutils::EDatabaseError error = ErrorOf(&status_);
    if (IsConnectionLost(status_.getErrors())) EndQuietly(tra_, kRollback);
    throw error;
  }
  return true;
}

TPreparedFate FirebirdConnection::CommitPrepared(int64_t id) {
  if (att_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta"));
  unsigned char number[8];
  for (int i = 0; i < 8; ++i) number[i] = static_cast<unsigned char>(static_cast<uint64_t>(id) >> (8 * i));
  const unsigned length = id <= INT32_MAX ? 4 : 8;
  Ref<Firebird::ITransaction> prepared(att_->reconnectTransaction(&status_, length, number));
  if (!Failed(&status_)) {
    if (End(prepared, &status_, kCommit)) return TPreparedFate::CommittedNow;
    // Left prepared for the next try: dropping the reference would roll it back.
    sysutils::EDatabaseError error = ErrorOf(&status_);
    EndQuietly(prepared, [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* st) { t->disconnect(st); });
    throw error;
  }
  // Not in doubt: the server says what the transaction is ("transaction N is active", or
  // committed or rolled back, which for a transaction that was never prepared may also mean
  // undone).
  const intptr_t* v = status_.getErrors();
  bool notInLimbo = false, active = false;
  while (*v != isc_arg_end) {
    const intptr_t type = v[0];
    if (type == isc_arg_gds && v[1] == isc_no_recon) notInLimbo = true;
    if (type == isc_arg_string && std::strcmp(reinterpret_cast<const char*>(v[1]), "active") == 0) active = true;
    v += (type == isc_arg_cstring) ? 3 : 2;
  }
  if (!notInLimbo || IsConnectionLost(status_.getErrors())) Raise(&status_);
  status_.init();
  // After such a refusal the attachment's next request has been seen to fail with the same
  // refusal (rarely, after a reconnect under cuts); a ping first keeps the next statement clear.
  att_->ping(&status_);
  if (Failed(&status_) && IsConnectionLost(status_.getErrors())) Raise(&status_);
  status_.init();
  return active ? TPreparedFate::StillActive : TPreparedFate::NotPrepared;
}

void FirebirdConnection::Rollback() {
  if (tra_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma transação ativa para desfazer"));
  DropSharedStatements();
  if (!End(tra_, &status_, kRollback)) {
    // Nothing more can be done with it: the transaction is given up.
    sysutils::EDatabaseError error = ErrorOf(&status_);
    tra_.reset();
    throw error;
  }
}

void FirebirdConnection::DropSharedStatements() noexcept {
  ++generation_;
  // Releasing a statement frees it on the server (a call deferred to the next request).
  shared_.clear();
}

FirebirdConnection::SharedStatement FirebirdConnection::TakeStatement(const QByteArray& text) {
  if (tra_ == nullptr) throw sysutils::EDatabaseError(QStringLiteral("Nenhuma transação ativa"));
  for (auto it = shared_.rbegin(); it != shared_.rend(); ++it) {
    if (it->first != text) continue;
    SharedStatement taken = std::move(it->second);
    taken.generation = generation_;
    shared_.erase(std::next(it).base());
    return taken;
  }
  Ref<Firebird::IStatement> stmt(att_->prepare(&status_, tra_.get(), static_cast<unsigned>(text.size()), text.constData(),
                                               dialect_, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
  Check();
  return {std::move(stmt), generation_, nullptr};
}

void FirebirdConnection::GiveBackStatement(const QByteArray& text, SharedStatement shared) noexcept {
  if (shared.statement == nullptr || shared.generation != generation_ || tra_ == nullptr) return;
  // A handful is all a unit of work needs; beyond that the oldest goes.
  constexpr size_t kKept = 16;
  try {
    if (shared_.size() >= kKept) shared_.erase(shared_.begin());
    shared_.emplace_back(text, std::move(shared));
  } catch (...) {
    // Without room it is prepared again when next needed.
  }
}

std::unique_ptr<BackendCursor> FirebirdConnection::CreateCursor(const QString& sql) {
  return std::make_unique<FirebirdCursor>(*this, sql);
}

sysutils::EDatabaseError FirebirdConnection::ErrorOf(Firebird::CheckStatusWrapper* st) const {
  return sysutils::EDatabaseError(WithoutSecret(StatusText(st->getErrors(), codec_, target_.host), password_),
                                  FaultOf(st->getErrors()));
}

sysutils::EDatabaseError FirebirdConnection::ErrorOf(const QString& message, sysutils::TDatabaseFault fault) const {
  return sysutils::EDatabaseError(WithoutSecret(message, password_), fault);
}

void FirebirdConnection::Raise(Firebird::CheckStatusWrapper* st) const { throw ErrorOf(st); }

}  // namespace driver::fb
