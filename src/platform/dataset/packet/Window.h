#pragma once
// The bytes of a packet at hand: all of them at once, or a window over a packet read in pieces
// that moves on as its records are walked.
#include <cstddef>
#include <memory>

#include "platform/dataset/packet/BinaryPacket.h"

namespace dataset::binpacket {

class PacketWindow {
 public:
  // All the bytes; there is never more.
  PacketWindow(const char* data, size_t size) : begin_(data), end_(data + size), ended_(true) {}
  // The packet from `read`, `size` bytes at first (more when asked for).
  PacketWindow(const PacketPieces& read, size_t size) : read_(&read), size_(size) {}

  // The bytes at hand, from what was kept the last time on.
  const char* Begin() const { return begin_; }
  const char* End() const { return end_; }
  // Whether the packet's end is at hand.
  bool Ended() const { return ended_; }
  size_t Size() const { return size_; }

  // Reads on: the bytes from `from` to the end at hand are kept (moved to the start of the window,
  // which doubles when they fill half of it) and more follow them; `from` then points to the kept
  // bytes. Answers false when nothing more came. Raises std::bad_alloc when a larger window cannot
  // be had.
  bool More(const char*& from);

 private:
  const PacketPieces* read_ = nullptr;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
};

}  // namespace dataset::binpacket
