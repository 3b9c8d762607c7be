#include "platform/dataset/packet/RowMaker.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dataset::binpacket {

void PageFaulter::Start(char* bytes, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr size_t kWorthIt = 8 * 1024 * 1024;
  if (size < kWorthIt) return;
  try {
    thread_ = std::thread([bytes, size] { madvise(bytes, size, MADV_POPULATE_WRITE); });
  } catch (const std::system_error&) {
    // no second thread to be had: the pages fault in as they are written
  }
#else
  (void)bytes;
  (void)size;
#endif
}

RowMaker::RowMaker(const RowValues& values, size_t expected, size_t faultAhead, uint64_t most, uint32_t records)
    : values_(values),
      fields_(values.Fields().data()),
      layout_(values.Layout()),
      fixed_(values.Layout().FixedSize()),
      most_(most),
      rows_(Buffer::Allocate(expected)) {
  faulter_.Start(rows_.Data(), std::min(rows_.Size(), faultAhead));
  lengths_.reserve(records);
}

Buffer RowMaker::TakeRows() {
  faulter_.Wait();
  rows_.Truncate(used_);
  return std::move(rows_);
}

// The buffer grows by half at least, its pages moved (see Buffer.h), never past the rows' budget;
// the row follows.
bool RowMaker::Grow(size_t bytes) {
  const size_t varAt = static_cast<size_t>(var_ - rows_.Data());
  const size_t rowAt = static_cast<size_t>(row_ - rows_.Data());
  faulter_.Wait();
  if (bytes > most_ || varAt > most_ - bytes) return false;
  try {
    rows_.Grow(static_cast<size_t>(std::min<uint64_t>(std::max(varAt + bytes, rows_.Size() + rows_.Size() / 2), most_)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  row_ = rows_.Data() + rowAt;
  var_ = rows_.Data() + varAt;
  return true;
}

}  // namespace dataset::binpacket
