#pragma once
// The rows of a packet built as its records come (a sink of RecordWalker.h), back to back in one
// buffer that the table then adopts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/dataset/Buffer.h"
#include "platform/dataset/packet/Cp1252.h"
#include "platform/dataset/packet/RowValues.h"

namespace dataset::binpacket {

// Faults in the pages of a fresh buffer on a second thread while the rows fill it from its start:
// the system clears every new page before its first use, a good part of the cost of a large load,
// and that work then runs beside the decoding. Only a help: without it the pages fault in as they
// are first written.
class PageFaulter {
 public:
  PageFaulter() = default;
  PageFaulter(const PageFaulter&) = delete;
  PageFaulter& operator=(const PageFaulter&) = delete;
  ~PageFaulter() { Wait(); }

  void Start(char* bytes, size_t size);
  // Waits for the thread, which must be done before the buffer moves or goes.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

class RowMaker {
 public:
  // Room for `expected` bytes of rows at first (its first `faultAhead` bytes faulted in beside the
  // walk), `most` at most; `records` rows at most. Raises std::bad_alloc when the memory is not
  // there.
  RowMaker(const RowValues& values, size_t expected, size_t faultAhead, uint64_t most, uint32_t records);
  RowMaker(const RowMaker&) = delete;
  RowMaker& operator=(const RowMaker&) = delete;

  // Starts the row of a record; false when the memory is not there.
  bool Begin() {
    WriteAhead();
    row_ = var_ = rows_.Data() + used_;
    if (!Room(fixed_)) return false;
    std::memset(row_, 0, fixed_);
    var_ = row_ + fixed_;
    return true;
  }
  Walk Absent(size_t f, uint8_t bits) {
    if (bits == kFieldNotChanged) return Walk::Fault;  // its value is its original's: left to the checked reading
    values_.PutNull(f, row_, var_);
    return Walk::Done;
  }
  template <class Faults>
  Walk Value(uint32_t r, size_t f, const ValueRef& v, const Faults& faults) {
    const InField& field = fields_[f];
    const int index = static_cast<int>(f);
    if (field.conv == Conv::Ansi) {
      // A text of the code page takes at most three bytes a character in UTF-8.
      if (!Room(3 * size_t{v.n})) return Walk::Fault;
      var_ = cp1252::ToUtf8(v.p, v.n, var_);
      RowLayout::Store<uint32_t>(row_ + layout_.SlotOffset(index), static_cast<uint32_t>(var_ - row_));
      return Walk::Done;
    }
    if (field.conv == Conv::Int && field.fixedBytes == 4 && layout_.Kind(index) == StorageKind::Int32) {
      // An Integer, the other common value: any four bytes are one.
      RowLayout::Store<int32_t>(row_ + layout_.SlotOffset(index), qFromLittleEndian<int32_t>(v.p));
      return Walk::Done;
    }
    uint64_t extra = 0;
    if (const char* problem = values_.Check(f, v, extra)) return faults.BadValue(r, field, problem);
    if (!Room(static_cast<size_t>(extra))) return Walk::Fault;
    values_.Put(f, v, row_, var_);
    return Walk::Done;
  }
  // Ends the row begun; false for a row longer than a row can be.
  bool Finish() {
    const uint64_t length = static_cast<uint64_t>(var_ - row_);
    if (length > std::numeric_limits<uint32_t>::max()) return false;
    if (lengths_.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    lengths_.push_back(static_cast<uint32_t>(length));
    used_ += length;
    return true;
  }

  // The rows made, for the table to adopt.
  Buffer TakeRows();
  const std::vector<uint32_t>& Lengths() const { return lengths_; }

 private:
  // Makes room for `bytes` more at the end of the row being built; false when the budget or the
  // memory is not there.
  bool Room(size_t bytes) {
    return static_cast<size_t>(rows_.Data() + rows_.Size() - var_) >= bytes || Grow(bytes);
  }
  bool Grow(size_t bytes);

  // Asks for the lines of the buffer a little ahead of the rows finished to be brought in for
  // writing. Its pages were just cleared by the faulting thread on the other core, so the first
  // write to each line waits for the line to come from there; asked for ahead, those fetches
  // overlap the decoding (a large load spent a tenth of its time waiting for them). A hint only: it
  // never faults, and lines past the buffer are not asked for.
  void WriteAhead() {
    const size_t until = std::min(used_ + kWriteAhead, rows_.Size());
    for (; writtenAhead_ < until; writtenAhead_ += kLine) __builtin_prefetch(rows_.Data() + writtenAhead_, 1);
  }

  // How far ahead of the row being built the buffer is asked for (see WriteAhead): found best by
  // measure between 2 and 16 KiB.
  static constexpr size_t kWriteAhead = 4096;
  static constexpr size_t kLine = 64;

  const RowValues& values_;
  const InField* fields_;
  const RowLayout& layout_;
  uint32_t fixed_;
  uint64_t most_;
  Buffer rows_;
  PageFaulter faulter_;
  size_t used_ = 0;          // the bytes of the rows finished
  size_t writtenAhead_ = 0;  // how far WriteAhead has asked for the buffer
  char* row_ = nullptr;      // the row being built
  char* var_ = nullptr;      // the end of its bytes so far
  std::vector<uint32_t> lengths_;
};

}  // namespace dataset::binpacket
