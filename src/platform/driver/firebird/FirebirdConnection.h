#pragma once
// The Firebird back end of driver "Interbase": one attachment through the client's
// object-oriented API. "DataBase=:path" (nothing before the colon) opens the file with the
// embedded engine; "host:path" and "host/port:path" go through the network.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/firebird/FirebirdApi.h"
#include "platform/driver/firebird/FirebirdRunDescription.h"
#include "platform/driver/TextCodec.h"

namespace driver::fb {

// What the DataBase line names.
struct DatabaseTarget {
  bool embedded = false;
  QString attachName;  // what is handed to the client: the path, or host[/port]:path
  QString host;        // as error texts name it: the host without its port, "localhost" locally
};
DatabaseTarget ParseDatabase(const QString& value);

class FirebirdConnection final : public BackendConnection {
 public:
  explicit FirebirdConnection(const QStringList& params);
  ~FirebirdConnection() override;

  void Open() override;
  void Close() noexcept override;
  bool InTransaction() const override { return tra_ != nullptr; }
  void StartTransaction(const TTransactionOptions& options) override;
  void Commit() override;
  void Rollback() override;
  int64_t TransactionId() override;
  // Not with CommitRetain=True, whose commit keeps the transaction's context going.
  bool PrepareCommit(const QByteArray& description) override;
  TPreparedFate CommitPrepared(int64_t id) override;
  QString HostName() const override { return target_.host; }
  // The file is opened by the engine in this process.
  bool Embedded() const { return target_.embedded; }
  std::unique_ptr<BackendCursor> CreateCursor(const QString& sql) override;

  // For the cursors of this connection.
  Firebird::IAttachment* Attachment() const { return att_.get(); }
  Firebird::CheckStatusWrapper* Status() { return &status_; }
  Firebird::ITransaction* ExplicitTransaction() const { return tra_.get(); }
  // A transaction with the options of the parameter lines, for one statement or one result
  // (read-write), or the explicit one.
  Ref<Firebird::ITransaction> BeginTransaction(const TTransactionOptions& options = {});
  // Raises EDatabaseError when the last call on Status() failed.
  void Check() {
    if (Failed(&status_)) Raise(&status_);
  }
  [[noreturn]] void Raise(Firebird::CheckStatusWrapper* st) const;
  // The failure of the last call, classified by the codes of its status vector.
  sysutils::EDatabaseError ErrorOf(Firebird::CheckStatusWrapper* st) const;
  // A failure of our own (conversion, unbound parameter) as the database error it becomes.
  sysutils::EDatabaseError ErrorOf(const QString& message,
                                   sysutils::TDatabaseFault fault = sysutils::TDatabaseFault::Other) const;
  const TextCodec& Codec() const { return codec_; }
  unsigned Dialect() const { return dialect_; }
  bool TrimChar() const { return trimChar_; }

  // Statements shared by the cursors of the explicit transaction, by their text (see
  // SqlLiterals.h): a cursor takes one for a run, so that no two results share a statement, and
  // gives it back when the run ends. They go when the transaction ends or the attachment closes;
  // a statement given back after that (its generation is gone) is just released. A statement
  // given back with its description is taken again with it.
  struct SharedStatement {
    Ref<Firebird::IStatement> statement;
    uint64_t generation = 0;
    std::unique_ptr<RunDescription> description;  // null for a statement just prepared
  };
  // The statement for the text, prepared in the explicit transaction when none is free.
  SharedStatement TakeStatement(const QByteArray& text);
  void GiveBackStatement(const QByteArray& text, SharedStatement shared) noexcept;

 private:
  void ReadSettings();
  // Releases the shared statements; those still lent out are released when given back.
  void DropSharedStatements() noexcept;

  QStringList params_;
  DatabaseTarget target_;
  TextCodec codec_;
  QString user_, password_, role_, charSetName_;
  unsigned dialect_ = 3;
  bool trimChar_ = false;
  bool commitRetain_ = false;
  std::vector<unsigned char> tpb_;  // read-write; the access is its second byte

  Disposable<Firebird::IStatus> rawStatus_;
  Firebird::CheckStatusWrapper status_;
  Ref<Firebird::IAttachment> att_;
  Ref<Firebird::ITransaction> tra_;
  // With CommitRetain=True the committed context lives on until the next transaction or close.
  Ref<Firebird::ITransaction> retained_;
  // Free shared statements, most recently given back last.
  std::vector<std::pair<QByteArray, SharedStatement>> shared_;
  uint64_t generation_ = 1;
};

}  // namespace driver::fb
