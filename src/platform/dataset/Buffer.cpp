#include "platform/dataset/Buffer.h"

#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dataset {

namespace {

constexpr size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

Buffer Buffer::Allocate(size_t size) {
  Buffer b;
  void* p = nullptr;
  if (size >= kHugePage) {
    // Whole huge pages, so that the tail does not fall back to small ones.
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&p, kHugePage, rounded) != 0) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE);  // only advice: without huge pages the buffer still works
#endif
  } else {
    p = std::malloc(size > 0 ? size : 1);
    if (!p) throw std::bad_alloc();
  }
  b.data_ = static_cast<char*>(p);
  b.size_ = size;
  b.owned_ = true;
  return b;
}

Buffer Buffer::Adopt(QByteArray bytes) {
  Buffer b;
  b.adopted_ = std::move(bytes);
  b.data_ = const_cast<char*>(b.adopted_.constData());
  b.size_ = static_cast<size_t>(b.adopted_.size());
  return b;
}

Buffer::~Buffer() {
  if (owned_) std::free(data_);
}

void Buffer::Swap(Buffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(owned_, other.owned_);
  adopted_.swap(other.adopted_);
}

}  // namespace dataset
