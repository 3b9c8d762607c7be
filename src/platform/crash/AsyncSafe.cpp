#include "platform/crash/AsyncSafe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crash {

TFixedWriter& TFixedWriter::Text(const char* s) { return Text(s, s ? std::strlen(s) : 0); }

TFixedWriter& TFixedWriter::Text(const char* s, std::size_t n) {
  if (!cap_) return *this;
  for (std::size_t i = 0; i < n && len_ + 1 < cap_; ++i) buf_[len_++] = s[i];
  buf_[len_] = '\0';
  return *this;
}

TFixedWriter& TFixedWriter::Char(char c) { return Text(&c, 1); }

TFixedWriter& TFixedWriter::Dec(long long value) {
  char digits[24];
  int n = 0;
  unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 22);
  if (value < 0) digits[n++] = '-';
  while (n) Char(digits[--n]);
  return *this;
}

TFixedWriter& TFixedWriter::Hex(std::uint64_t value, int width) {
  static const char kDigits[] = "0123456789abcdef";
  char digits[16];
  for (int i = 15; i >= 0; --i) {
    digits[i] = kDigits[value & 0xf];
    value >>= 4;
  }
  if (width < 1) width = 1;
  if (width > 16) width = 16;
  return Text(digits + 16 - width, static_cast<std::size_t>(width));
}

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::size_t SafeRead(void* destination, std::uintptr_t source, std::size_t size) {
  // Page by page, so that a read stops at the first unmapped page instead of failing as a whole.
  std::size_t done = 0;
  while (done < size) {
    const std::uintptr_t at = source + done;
    const std::size_t pageLeft = 4096 - (at & 4095);
    const std::size_t chunk = size - done < pageLeft ? size - done : pageLeft;
    struct iovec local = {static_cast<char*>(destination) + done, chunk};
    struct iovec remote = {reinterpret_cast<void*>(at), chunk};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < chunk) break;
  }
  return done;
}

long ReadSmallFile(const char* path, char* buffer, std::size_t capacity) {
  if (capacity == 0) return -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t len = 0;
  while (len + 1 < capacity) {
    const ssize_t n = ::read(fd, buffer + len, capacity - 1 - len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    len += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buffer[len] = '\0';
  return static_cast<long>(len);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int ListThreadIds(pid_t* ids, int capacity) {
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = 0;
  alignas(8) char buf[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* entry = reinterpret_cast<struct dirent64*>(buf + off);
      off += entry->d_reclen;
      long tid = 0;
      bool digits = entry->d_name[0] != '\0';
      for (const char* c = entry->d_name; *c; ++c) {
        if (*c < '0' || *c > '9') {
          digits = false;
          break;
        }
        tid = tid * 10 + (*c - '0');
      }
      if (digits && count < capacity) ids[count++] = static_cast<pid_t>(tid);
    }
  }
  ::close(fd);
  return count;
}

void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

std::int64_t MonotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ReadThreadNameAndState(pid_t tid, char* name, std::size_t nameCapacity, char* state) {
  char path[64];
  TFixedWriter p(path, sizeof path);
  p.Text("/proc/self/task/").Dec(tid).Text("/comm");
  char buf[512];
  long n = ReadSmallFile(path, buf, sizeof buf);
  TFixedWriter out(name, nameCapacity);
  for (long i = 0; i < n && buf[i] != '\n'; ++i) out.Char(buf[i]);
  *state = '?';
  p.Clear();
  p.Text("/proc/self/task/").Dec(tid).Text("/stat");
  n = ReadSmallFile(path, buf, sizeof buf);
  // The state follows the closing parenthesis of the name, which may itself hold parentheses.
  const char* close = nullptr;
  for (long i = 0; i < n; ++i)
    if (buf[i] == ')') close = buf + i;
  if (close && close + 2 < buf + n) *state = close[2];
}

}  // namespace crash
