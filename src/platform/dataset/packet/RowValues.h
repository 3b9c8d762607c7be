#pragma once
// The values of a binary packet's records as our rows keep them (RowLayout.h): checking a value
// against what its field admits, and putting it into a row.
#include <QByteArray>
#include <cstdint>

#include "platform/dataset/RowLayout.h"
#include "platform/dataset/packet/FieldList.h"
#include "platform/dataset/packet/RecordWalker.h"

namespace dataset::binpacket {

class RowValues {
 public:
  RowValues(const std::vector<InField>& fields, const RowLayout& layout) : fields_(fields), layout_(layout) {}

  // What is wrong with a value of field `f` (a text such as "data fora do intervalo"), or nullptr;
  // `extra` then says the bytes the value takes in a row beyond its fixed slot.
  const char* Check(size_t f, const ValueRef& v, uint64_t& extra) const;

  // Puts the value of field `f`, checked before, into `row`; `var` moves past its variable bytes.
  void Put(size_t f, const ValueRef& v, char* row, char*& var) const;
  // Marks field `f` NULL in `row`, with an empty span when its bytes are variable.
  void PutNull(size_t f, char* row, const char* var) const {
    row[f >> 3] = static_cast<char>(row[f >> 3] | (1 << (f & 7)));
    if (layout_.Kind(static_cast<int>(f)) == StorageKind::Var) EndSpan(f, row, var);
  }
  // Ends the variable bytes of field `f` at `var`.
  void EndSpan(size_t f, char* row, const char* var) const {
    RowLayout::Store<uint32_t>(row + layout_.SlotOffset(static_cast<int>(f)), static_cast<uint32_t>(var - row));
  }

  // A row from `values` (as ValuesOf collects them), all checked before; answers its end.
  char* PutRow(const std::vector<ValueRef>& values, char* row) const;

  const std::vector<InField>& Fields() const { return fields_; }
  const RowLayout& Layout() const { return layout_; }

 private:
  const std::vector<InField>& fields_;
  const RowLayout& layout_;
  mutable QByteArray digits_;
};

// A sink (RecordWalker.h) that checks every value of a record and sizes its row.
class RowSizer {
 public:
  explicit RowSizer(const RowValues& values) : values_(values) {}
  void Begin() {
    length_ = values_.Layout().FixedSize();
    notChanged_ = false;
  }
  Walk Absent(size_t, uint8_t bits) {
    notChanged_ = notChanged_ || bits == kFieldNotChanged;
    return Walk::Done;
  }
  template <class Faults>
  Walk Value(uint32_t r, size_t f, const ValueRef& v, const Faults& faults) {
    uint64_t extra = 0;
    if (const char* problem = values_.Check(f, v, extra)) return faults.BadValue(r, values_.Fields()[f], problem);
    length_ += extra;
    return Walk::Done;
  }
  // The row's length, when it takes no value from an original.
  uint64_t Length() const { return length_; }
  bool NotChanged() const { return notChanged_; }

 private:
  const RowValues& values_;
  uint64_t length_ = 0;
  bool notChanged_ = false;
};

// A sink that keeps every value of a record, and the bits of the fields without one.
class ValuesOf {
 public:
  explicit ValuesOf(std::vector<ValueRef>& out) : out_(out) {}
  Walk Absent(size_t f, uint8_t bits) {
    out_[f] = ValueRef{bits, nullptr, 0};
    return Walk::Done;
  }
  template <class Faults>
  Walk Value(uint32_t, size_t f, const ValueRef& v, const Faults&) {
    out_[f] = v;
    return Walk::Done;
  }

 private:
  std::vector<ValueRef>& out_;
};

// A sink that writes the row of a record checked before into room sized before.
class RowWriter {
 public:
  explicit RowWriter(const RowValues& values) : values_(values) {}
  void Begin(char* row) {
    row_ = row;
    std::memset(row, 0, values_.Layout().FixedSize());
    var_ = row + values_.Layout().FixedSize();
  }
  Walk Absent(size_t f, uint8_t) {
    values_.PutNull(f, row_, var_);
    return Walk::Done;
  }
  template <class Faults>
  Walk Value(uint32_t, size_t f, const ValueRef& v, const Faults&) {
    values_.Put(f, v, row_, var_);
    return Walk::Done;
  }
  char* End() const { return var_; }

 private:
  const RowValues& values_;
  char* row_ = nullptr;
  char* var_ = nullptr;
};

}  // namespace dataset::binpacket
