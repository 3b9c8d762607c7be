#pragma once
// A Firebird statement with its result: prepared once per text and attachment, run with the
// parameters of each call, fetched into one message buffer that every row reuses. Values are
// decoded from that buffer only when asked for; text blobs are read at that moment too, in the
// transaction the result reads in.
#include <QByteArray>
#include <cstdint>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/firebird/FirebirdApi.h"
#include "platform/driver/firebird/FirebirdDescribe.h"
#include "platform/driver/firebird/FirebirdInput.h"
#include "platform/driver/firebird/FirebirdRunDescription.h"
#include "platform/driver/firebird/FirebirdSharedLookUp.h"

namespace driver::fb {

class FirebirdConnection;

class FirebirdCursor final : public BackendCursor {
 public:
  FirebirdCursor(FirebirdConnection& conn, const QString& sql);
  ~FirebirdCursor() override;

  bool IsNull(int index) const override;
  QString AsString(int index) const override;
  int64_t AsLargeInt(int index) const override;
  double AsFloat(int index) const override;
  double AsDateTime(int index) const override;
  QByteArray AsBytes(int index) const override;
  void ReadText(int index, QString& out) const override;

 protected:
  Started DoOpen(const std::vector<const TParam*>& values) override;
  bool DoFetch() override;
  void DoFinish() override;
  void DoAbandon(bool failed) noexcept override;
  int DoExecute(const std::vector<const TParam*>& values, bool countRows) override;
  TStatementInfo DoDescribe() override;

 private:
  using Column = ResultColumn;

  // Prepares the text once, with the description parts (IStatement::PREPARE_PREFETCH_*) the
  // client is to keep from the prepare.
  void Prepare(Firebird::ITransaction* tra, unsigned prefetch);
  // Prepares and describes what running the statement needs: its flags, result buffer and input.
  // In the explicit transaction a select with lifted literals runs on the connection's shared
  // statement of the lifted text.
  void PrepareToRun(Firebird::ITransaction* tra);
  // Runs on the shared statement of the lifted text; false (nothing taken) when the text has none
  // or the literals do not fit the parameters it describes.
  bool TakeShared();
  // Ends the use of the shared statement: given back after a run, released after a failure.
  void EndSharing(bool failed) noexcept;
  // The values of the run: the lifted literals on the shared statement, else the caller's.
  const std::vector<const TParam*>& RunValues(const std::vector<const TParam*>& values) const {
    return shared_.Lent() ? shared_.Values() : values;
  }
  const std::vector<QString>& RunNames() const { return shared_.Lent() ? shared_.Names() : Text().names; }
  void DescribeColumns();
  // Takes the description kept with a shared statement instead of describing it again.
  void Adopt(RunDescription&& description);
  // What was described of the lent statement, to go back with it; null when it is incomplete.
  std::unique_ptr<RunDescription> KeptDescription() noexcept;
  // Describes the prepared statement with one information call; false when the answer does not
  // fit its room (nothing is kept then).
  bool DescribeAtOnce(TStatementInfo& info);
  void DescribeInput();
  // Reads the blobs of the single row while the transaction that made them is alive: a blob
  // computed by a procedure lives only as long as that transaction.
  void KeepBlobs(Firebird::ITransaction* tra);
  // Commits the transaction of its own (a failure raises).
  void CommitOwn();
  const unsigned char* Data(int index) const { return row_.data() + cols_[index].offset; }
  // The bytes of a CHAR or VARCHAR value in the row buffer (without CHAR padding when trimming is
  // on); false for any other type.
  bool InlineText(int index, const char*& text, int& size) const;
  // The text bytes of a CHAR, VARCHAR or blob value (without CHAR padding when trimming is on).
  QByteArray Bytes(int index) const;
  int64_t ScaledInteger(int index) const;
  // The bytes of the blob in the current row, read in `tra`.
  void ReadBlob(int index, Firebird::ITransaction* tra, QByteArray& out) const;
  // The bytes of the blob in the current row: kept ones, or read in the result's transaction.
  const QByteArray& BlobBytes(int index) const;

  FirebirdConnection& conn_;
  QByteArray encodedSql_;
  bool encoded_ = false;

  Ref<Firebird::IStatement> stmt_;
  Ref<Firebird::IMessageMetadata> outMeta_;
  bool described_ = false;  // columns, flags and result buffer, for running
  bool inputDescribed_ = false;
  bool hasCursor_ = false;
  // The look-up's lifted form and, during a run on it, the shared statement held in stmt_.
  SharedLookUp shared_;
  FirebirdInput input_;
  std::vector<Column> cols_;
  std::vector<unsigned char> row_;

  Ref<Firebird::IResultSet> rs_;
  Ref<Firebird::ITransaction> ownTra_;
  // The transaction the open result set reads in (its own or the connection's explicit one);
  // null once the result set is closed.
  Firebird::ITransaction* runTra_ = nullptr;
  // The blobs of a single-row result, read before its transaction ended.
  std::vector<QByteArray> keptBlobs_;
  bool blobsKept_ = false;
  mutable QByteArray blob_;
};

static_assert(HidesNoInterfaceMember<FirebirdCursor>());

}  // namespace driver::fb
