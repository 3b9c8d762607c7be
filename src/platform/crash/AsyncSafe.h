#pragma once
// Helpers usable inside a fatal-signal handler: no allocation, no locks, only system calls that
// POSIX lists as async-signal-safe (plus process_vm_readv on ourselves to read memory that may
// not be mapped).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace crash {

// Text assembled in a caller-provided buffer; what does not fit is dropped.
class TFixedWriter {
 public:
  TFixedWriter(char* buffer, std::size_t capacity) : buf_(buffer), cap_(capacity) {
    if (cap_) buf_[0] = '\0';
  }
  TFixedWriter& Text(const char* s);
  TFixedWriter& Text(const char* s, std::size_t n);
  TFixedWriter& Char(char c);
  TFixedWriter& Dec(long long value);
  // Hexadecimal without prefix, zero-padded to `width` digits.
  TFixedWriter& Hex(std::uint64_t value, int width = 16);
  TFixedWriter& Address(std::uint64_t value) { return Text("0x").Hex(value, 16); }
  const char* Data() const { return buf_; }
  std::size_t Size() const { return len_; }
  void Clear() {
    len_ = 0;
    if (cap_) buf_[0] = '\0';
  }
  // Whether text was (or would be) dropped: the buffer is full.
  bool Full() const { return cap_ == 0 || len_ + 1 >= cap_; }
  // Drops everything after the first `size` characters.
  void Truncate(std::size_t size) {
    if (size >= len_) return;
    len_ = size;
    buf_[len_] = '\0';
  }

 private:
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
};

pid_t CurrentThreadId();
// Copies memory of this process without faulting; answers the bytes copied (0 when unreadable).
std::size_t SafeRead(void* destination, std::uintptr_t source, std::size_t size);
// Reads a small file (of /proc) into the buffer, NUL-terminated; answers its length or -1.
long ReadSmallFile(const char* path, char* buffer, std::size_t capacity);
// Writes everything or fails.
bool WriteAll(int fd, const char* data, std::size_t size);
// Ids of this process's threads, from /proc/self/task; answers how many were stored.
int ListThreadIds(pid_t* ids, int capacity);
// Sleeps for the given milliseconds.
void SleepMs(int ms);
// Milliseconds of a monotonic clock.
std::int64_t MonotonicMs();

// Fills `name` with the thread's name and `state` with its state letter (R, S, D...), read from
// /proc/self/task/<tid>.
void ReadThreadNameAndState(pid_t tid, char* name, std::size_t nameCapacity, char* state);

}  // namespace crash
