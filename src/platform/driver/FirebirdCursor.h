#pragma once
// A Firebird statement with its result: prepared once per text and attachment, run with the
// parameters of each call, fetched into one message buffer that every row reuses. Values are
// decoded from that buffer only when asked for; text blobs are read at that moment too.
#include <QByteArray>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/FirebirdApi.h"
#include "platform/driver/FirebirdInput.h"
#include "platform/driver/SqlExpr.h"

namespace driver::fb {

class FirebirdConnection;

class FirebirdCursor final : public BackendCursor {
 public:
  FirebirdCursor(FirebirdConnection& conn, const QString& sql);
  ~FirebirdCursor() override;

  void Open(const TParams& params, bool infoOnly) override;
  int Execute(const TParams& params) override;
  void Close() override;
  void Abandon() noexcept override;

  void Next() override;
  bool IsNull(int index) const override;
  QString AsString(int index) const override;
  int64_t AsLargeInt(int index) const override;
  double AsFloat(int index) const override;
  double AsDateTime(int index) const override;
  QByteArray AsBytes(int index) const override;

 private:
  struct Column {
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
  };

  void Prepare(Firebird::ITransaction* tra);
  void Describe();
  void FreeStatement() noexcept;
  // The end of the result: the result set is closed and a transaction of its own committed.
  void Finish();
  void EndOwnTransactionQuietly() noexcept;
  const unsigned char* Data(int index) const { return row_.data() + cols_[index].offset; }
  // The bytes of a CHAR or VARCHAR value in the row buffer (without CHAR padding when trimming is
  // on); false for any other type.
  bool InlineText(int index, const char*& text, int& size) const;
  // The text bytes of a CHAR, VARCHAR or blob value (without CHAR padding when trimming is on).
  QByteArray Bytes(int index) const;
  int64_t ScaledInteger(int index) const;
  void ReadBlob(int index, QByteArray& out) const;

  FirebirdConnection& conn_;
  PositionalText text_;
  QByteArray encodedSql_;
  bool encoded_ = false;

  Firebird::IStatement* stmt_ = nullptr;
  Firebird::IMessageMetadata* outMeta_ = nullptr;
  bool hasCursor_ = false;
  FirebirdInput input_;
  std::vector<Column> cols_;
  std::vector<unsigned char> row_;

  Firebird::IResultSet* rs_ = nullptr;
  Firebird::ITransaction* ownTra_ = nullptr;
  Firebird::ITransaction* runTra_ = nullptr;  // the transaction the open result reads in
  mutable QByteArray blob_;
};

}  // namespace driver::fb
