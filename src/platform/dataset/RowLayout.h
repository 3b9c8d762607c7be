#pragma once
// The byte layout of one row, shared by the in-memory table and the data packet file, so that
// saving and loading copy rows as they are:
//
//   null bitmap   ceil(fields / 8) bytes, bit (i % 8) of byte (i / 8) set when field i is NULL
//   fixed slots   one per field, in field order, little-endian:
//                   Smallint int16; Integer int32; Largeint int64; Boolean uint8 (0 or 1);
//                   Float, Date, Time, DateTime, TimeStamp double (TDateTime for dates);
//                   Currency, BCD int64 in ten-thousandths;
//                   String, Memo, FMTBcd, Blob uint32: the offset, from the start of the row,
//                   where the field's bytes end (they start where the previous variable field's
//                   bytes end, or right after the fixed slots)
//   variable part the bytes of the String, Memo (UTF-8), FMTBcd (the exact decimal text, with the
//                 decimal comma) and Blob fields, in field order
//
// A NULL field keeps a zero slot (a variable one: an empty span) and no variable bytes.
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/driver/DB.h"

namespace dataset {

using driver::TFieldType;

// How a field type is kept in a row.
enum class StorageKind : uint8_t { Int16, Int32, Int64, Bool, Double, Scaled, Var };

// Rejected types (ftUnknown) answer false.
bool StorageOf(TFieldType type, StorageKind& kind);
int SlotSize(StorageKind kind);

class RowLayout {
 public:
  RowLayout() = default;
  // The types must all be storable (see StorageOf).
  explicit RowLayout(const std::vector<TFieldType>& types);

  int FieldCount() const { return static_cast<int>(kinds_.size()); }
  StorageKind Kind(int field) const { return kinds_[field]; }
  int BitmapBytes() const { return bitmapBytes_; }
  // Bytes of the bitmap and the fixed slots: the smallest possible row.
  uint32_t FixedSize() const { return fixedSize_; }
  uint32_t SlotOffset(int field) const { return offsets_[field]; }

  bool IsNull(const char* row, int field) const {
    return (static_cast<uint8_t>(row[field >> 3]) >> (field & 7)) & 1u;
  }
  // The whole length of a row, found from its last variable slot.
  uint32_t RowLength(const char* row) const {
    return lastVar_ < 0 ? fixedSize_ : Load<uint32_t>(row + offsets_[lastVar_]);
  }
  // Start and length of a variable field's bytes.
  void VarSpan(const char* row, int field, uint32_t& start, uint32_t& length) const {
    const int prev = prevVar_[field];
    start = prev < 0 ? fixedSize_ : Load<uint32_t>(row + offsets_[prev]);
    length = Load<uint32_t>(row + offsets_[field]) - start;
  }
  int PreviousVar(int field) const { return prevVar_[field]; }
  bool HasVar() const { return lastVar_ >= 0; }

  template <typename T>
  static T Load(const char* p) {
    return qFromLittleEndian<T>(p);
  }
  template <typename T>
  static void Store(char* p, T value) {
    qToLittleEndian<T>(value, p);
  }

 private:
  std::vector<StorageKind> kinds_;
  std::vector<uint32_t> offsets_;
  std::vector<int> prevVar_;  // the variable field before each field, -1 when none
  int lastVar_ = -1;
  int bitmapBytes_ = 0;
  uint32_t fixedSize_ = 0;
};

// Doubles travel through their bit pattern.
inline double LoadDouble(const char* p) {
  const uint64_t bits = RowLayout::Load<uint64_t>(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
inline void StoreDouble(char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  RowLayout::Store<uint64_t>(p, bits);
}

}  // namespace dataset
