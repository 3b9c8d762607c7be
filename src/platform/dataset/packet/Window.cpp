/*
 * Refills a window over a packet read in pieces, filling it up unless a read gives zero bytes,
 * which marks the end. Once bytes have moved, older pointers are stale even if the answer is
 * false, so callers go on from `from`.
 */
#include "platform/dataset/packet/Window.h"

#include <cstring>

namespace dataset::binpacket {

bool PacketWindow::More(const char*& from) {
  if (!read_ || ended_) return false;
  const size_t keep = static_cast<size_t>(end_ - from);
  if (!bytes_) {
    bytes_.reset(new char[size_]);
  } else if (keep > size_ / 2) {
    std::unique_ptr<char[]> larger(new char[size_ * 2]);
    std::memcpy(larger.get(), from, keep);
    bytes_ = std::move(larger);
    size_ *= 2;
  } else if (keep > 0) {
    std::memmove(bytes_.get(), from, keep);
  }
  size_t have = keep;
  while (have < size_) {
    const size_t got = (*read_)(bytes_.get() + have, size_ - have);
    if (got == 0) {
      ended_ = true;
      break;
    }
    have += got;
  }
  begin_ = from = bytes_.get();
  end_ = begin_ + have;
  return have > keep;
}

}  // namespace dataset::binpacket
