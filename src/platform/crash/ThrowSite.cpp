#include "platform/crash/ThrowSite.h"

#include <cstring>

#include "platform/crash/StackWalker.h"

namespace crash {

namespace {

struct ThrowRecord {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  int depth = 0;
  std::uintptr_t stack[kThrowStackDepth];
};

// A few recent throws per thread: an exception is usually caught soon after it is thrown, but
// handlers may throw others in between.
constexpr int kRecords = 8;
thread_local ThrowRecord t_records[kRecords];
thread_local int t_next = 0;

}  // namespace

std::vector<std::uintptr_t> FindThrowStack(const void* object, const std::type_info* type) {
  const ThrowRecord* found = nullptr;
  for (int back = 1; back <= kRecords && !found; ++back) {
    const ThrowRecord& r = t_records[(t_next - back + kRecords) % kRecords];
    if (object && r.object == object) found = &r;
  }
  for (int back = 1; back <= kRecords && !found && type; ++back) {
    const ThrowRecord& r = t_records[(t_next - back + kRecords) % kRecords];
    if (r.type && *r.type == *type) found = &r;
  }
  if (!found) return {};
  return std::vector<std::uintptr_t>(found->stack, found->stack + found->depth);
}

}  // namespace crash

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));

// Reached instead of __cxa_throw for every throw expression of the executable's own code.
[[noreturn]] __attribute__((noinline)) void __wrap___cxa_throw(void* object, std::type_info* type,
                                                               void (*destructor)(void*)) {
  using namespace crash;
  ThrowRecord& r = t_records[t_next];
  t_next = (t_next + 1) % kRecords;
  r.object = object;
  r.type = type;
  r.depth = CaptureCurrentStack(r.stack, kThrowStackDepth, 1);  // from the thrower on
  __real___cxa_throw(object, type, destructor);
}

}  // extern "C"
