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
  bool hasRegisters = false;
  gregset_t registers;
};

// A few recent throws per thread: an exception is usually caught soon after it is thrown, but
// handlers may throw others in between.
constexpr int kRecords = 8;
thread_local ThrowRecord t_records[kRecords];
thread_local int t_next = 0;

}  // namespace

TThrowSite FindThrowSite(const void* object, const std::type_info* type) {
  ThrowRecord* found = nullptr;
  for (int back = 1; back <= kRecords && !found; ++back) {
    ThrowRecord& r = t_records[(t_next - back + kRecords) % kRecords];
    if (object && r.object == object) found = &r;
  }
  for (int back = 1; back <= kRecords && !found && type; ++back) {
    ThrowRecord& r = t_records[(t_next - back + kRecords) % kRecords];
    if (r.type && *r.type == *type) found = &r;
  }
  TThrowSite site;
  if (!found) return site;
  site.stack.assign(found->stack, found->stack + found->depth);
  site.hasRegisters = found->hasRegisters;
  if (found->hasRegisters) std::memcpy(site.registers, found->registers, sizeof site.registers);
  found->object = nullptr;
  found->type = nullptr;
  return site;
}

}  // namespace crash

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));

// Records the throw, then throws. `registers` is null where the entry below cannot take them.
[[noreturn]] __attribute__((noinline, used)) void zorv_crash_throw_hook(void* object, std::type_info* type,
                                                                       void (*destructor)(void*),
                                                                       const greg_t* registers) {
  using namespace crash;
  ThrowRecord& r = t_records[t_next];
  t_next = (t_next + 1) % kRecords;
  r.object = object;
  r.type = type;
  r.hasRegisters = registers != nullptr;
  if (registers) std::memcpy(r.registers, registers, sizeof r.registers);
  // From the thrower on: this hook and the entry below are left out.
  r.depth = CaptureCurrentStack(r.stack, kThrowStackDepth, 2);
  __real___cxa_throw(object, type, destructor);
}

#if defined(__x86_64__)
// The entry the linker puts in place of __cxa_throw. It stores every general register as the
// thrower left it at the call into a block laid out as ucontext_t's gregs (on the stack: the
// instruction pointer is the return address, the stack pointer the thrower's after the return),
// then hands the block to the hook with the three arguments of the throw untouched. The unwind
// directives let the exception's own unwinding pass through this frame.
asm(R"(
    .text
    .globl __wrap___cxa_throw
    .type __wrap___cxa_throw, @function
__wrap___cxa_throw:
    .cfi_startproc
    subq $184, %rsp
    .cfi_adjust_cfa_offset 184
    movq %r8, 0(%rsp)
    movq %r9, 8(%rsp)
    movq %r10, 16(%rsp)
    movq %r11, 24(%rsp)
    movq %r12, 32(%rsp)
    movq %r13, 40(%rsp)
    movq %r14, 48(%rsp)
    movq %r15, 56(%rsp)
    movq %rdi, 64(%rsp)
    movq %rsi, 72(%rsp)
    movq %rbp, 80(%rsp)
    movq %rbx, 88(%rsp)
    movq %rdx, 96(%rsp)
    movq %rax, 104(%rsp)
    movq %rcx, 112(%rsp)
    leaq 192(%rsp), %rax
    movq %rax, 120(%rsp)
    movq 184(%rsp), %rax
    movq %rax, 128(%rsp)
    pushfq
    .cfi_adjust_cfa_offset 8
    popq %rax
    .cfi_adjust_cfa_offset -8
    movq %rax, 136(%rsp)
    movq $0, 144(%rsp)
    movq $0, 152(%rsp)
    movq $0, 160(%rsp)
    movq $0, 168(%rsp)
    movq $0, 176(%rsp)
    movq %rsp, %rcx
    call zorv_crash_throw_hook@PLT
    ud2
    .cfi_endproc
    .size __wrap___cxa_throw, .-__wrap___cxa_throw
)");
static_assert(NGREG == 23 && REG_R8 == 0 && REG_RDI == 8 && REG_RAX == 13 && REG_RSP == 15 && REG_RIP == 16 &&
                  REG_EFL == 17 && REG_CR2 == 22,
              "the entry above stores the registers in this layout");
#else
// Reached instead of __cxa_throw for every throw expression of the executable's own code.
[[noreturn]] __attribute__((noinline)) void __wrap___cxa_throw(void* object, std::type_info* type,
                                                               void (*destructor)(void*)) {
  zorv_crash_throw_hook(object, type, destructor, nullptr);
}
#endif

}  // extern "C"
