#pragma once
// Where an exception was thrown. Every throw of our code passes a hook (the linker redirects
// __cxa_throw, see CMakeLists.txt) that records the thrower's stack for the exception object, so
// that the report can show where the error arose and not only where it was caught. Throws inside
// shared libraries (Qt, the C++ library) are not seen.
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace crash {

inline constexpr int kThrowStackDepth = 48;

// The stack recorded for a thrown object of this thread: looked up by the object's address and,
// when that is unknown, by its type (the most recent throw of that type). Empty when none.
std::vector<std::uintptr_t> FindThrowStack(const void* object, const std::type_info* type);

}  // namespace crash
