#pragma once
// The content of a client dataset: field definitions and rows. Rows live back to back in large
// blocks (see RowLayout.h for their bytes); a table refers to them by block and offset. Tables
// are shared between datasets and copied only when one of them changes (copy-on-write); blocks
// are never written where another table can see them, so a copy shares them too.
#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>
#include <memory>
#include <vector>

#include "platform/dataset/Buffer.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/RowLayout.h"

namespace dataset {

class Table {
 public:
  // The definitions must pass CheckFieldDefs.
  explicit Table(std::vector<TFieldDef> defs);

  const std::vector<TFieldDef>& Defs() const { return defs_; }
  const RowLayout& Layout() const { return layout_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const char* Row(int i) const { return blocks_[rows_[i].block]->bytes.Data() + rows_[i].offset; }
  // Bytes held by live rows.
  uint64_t LiveBytes() const { return liveBytes_; }

  void AppendRow(const char* data, uint32_t length);
  void ReplaceRow(int i, const char* data, uint32_t length);
  void RemoveRow(int i);
  void RemoveAllRows();
  // Takes a whole buffer whose rows follow each other from `offset` on (a loaded file), without
  // copying it.
  void AdoptRows(Buffer buffer, size_t offset, const std::vector<uint32_t>& lengths);

 private:
  struct Block {
    Buffer bytes;  // allocated to its capacity
    size_t used = 0;
  };
  struct RowRef {
    uint32_t block;
    uint32_t offset;
  };
  RowRef Place(const char* data, uint32_t length);
  void CompactIfWasteful();

  std::vector<TFieldDef> defs_;
  RowLayout layout_;
  std::vector<RowRef> rows_;
  std::vector<std::shared_ptr<Block>> blocks_;
  uint64_t liveBytes_ = 0;
  uint64_t deadBytes_ = 0;
};

// Assembles one row at a time. Every field starts NULL; String, Memo and Blob values must be
// given in field order (fixed-size values in any order).
class RowBuilder {
 public:
  explicit RowBuilder(const RowLayout& layout);

  void Begin();
  void SetInt16(int field, int16_t v) { Fixed(field); RowLayout::Store<int16_t>(Slot(field), v); }
  void SetInt32(int field, int32_t v) { Fixed(field); RowLayout::Store<int32_t>(Slot(field), v); }
  void SetInt64(int field, int64_t v) { Fixed(field); RowLayout::Store<int64_t>(Slot(field), v); }
  void SetBool(int field, bool v) { Fixed(field); buf_[layout_.SlotOffset(field)] = v ? 1 : 0; }
  void SetDouble(int field, double v) { Fixed(field); StoreDouble(Slot(field), v); }
  void SetBytes(int field, const char* data, qsizetype length);
  void SetText(int field, QStringView text);  // kept as UTF-8
  // Ends the row; the bytes stay valid until the next Begin.
  void Finish();
  const char* Data() const { return buf_.constData(); }
  uint32_t Length() const { return static_cast<uint32_t>(buf_.size()); }

 private:
  char* Slot(int field) { return buf_.data() + layout_.SlotOffset(field); }
  void Fixed(int field) { buf_[field >> 3] = static_cast<char>(buf_[field >> 3] & ~(1 << (field & 7))); }
  void CloseVarsBefore(int field);  // ends the skipped variable fields as empty NULLs
  void CheckLength(qsizetype extra) const;

  const RowLayout& layout_;
  QByteArray buf_;
  int nextVar_ = 0;  // the first field that may still get variable bytes
  QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// Fills a new table row by row (the provider and the packet reader use it).
class TableBuilder {
 public:
  explicit TableBuilder(std::vector<TFieldDef> defs);
  RowBuilder& Row() { return row_; }
  // Begin the row with Row().Begin(), set its values, then Commit.
  void Commit() {
    row_.Finish();
    table_->AppendRow(row_.Data(), row_.Length());
  }
  std::shared_ptr<Table> Take() { return std::move(table_); }

 private:
  std::shared_ptr<Table> table_;
  RowBuilder row_;
};

// A handle on the whole content of a dataset (structure and rows) as it was when taken: the
// `Data` of the platform. Copying it copies nothing; a dataset that adopts it shares the rows
// until one side changes them. A null packet means "no content" (a closed dataset).
class TDataPacket {
 public:
  TDataPacket() = default;
  explicit TDataPacket(std::shared_ptr<Table> table) : table_(std::move(table)) {}
  bool IsNull() const { return !table_; }
  int FieldCount() const { return table_ ? static_cast<int>(table_->Defs().size()) : 0; }
  int RecordCount() const { return table_ ? table_->RowCount() : 0; }
  const std::shared_ptr<Table>& Shared() const { return table_; }

 private:
  std::shared_ptr<Table> table_;
};

}  // namespace dataset
