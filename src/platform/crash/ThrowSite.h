#pragma once
// Where an exception was thrown. Every throw of our code passes a hook (the linker redirects
// __cxa_throw, see CMakeLists.txt) that records, for the exception object, the thrower's stack and
// (on x86-64) the thrower's registers as they were at the call of the throw, so that the report can
// show where the error arose and not only where it was caught. Throws inside shared libraries (Qt,
// the C++ library) are not seen.
#include <sys/ucontext.h>

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace crash {

inline constexpr int kThrowStackDepth = 48;

struct TThrowSite {
  // Return addresses, the thrower's first (the instruction after its call of the throw).
  std::vector<std::uintptr_t> stack;
  // The thrower's general registers in the layout of ucontext_t's, the instruction pointer being
  // that return address and the stack pointer the thrower's own. Empty where not recorded.
  bool hasRegisters = false;
  gregset_t registers{};
};

// The throw recorded for a thrown object of this thread: looked up by the object's address and,
// when that is unknown, by its type (the most recent throw of that type). Empty when none. A record
// serves one report: it is forgotten once found, so that a later exception the hook did not see
// (thrown inside a library) at the same address or of the same type never gets an old stack.
TThrowSite FindThrowSite(const void* object, const std::type_info* type);

}  // namespace crash
