#pragma once
// The processor state of an error as report text: for a fatal signal the registers and the bytes
// around the failing instruction, the faulting address and the top of the stack; for an exception
// the registers and the instructions where it was thrown. Async-signal-safe, so that the
// fatal-signal handler can write it even when nothing else works.
#include <signal.h>
#include <ucontext.h>

#include <cstdint>

#include "platform/crash/AsyncSafe.h"

namespace crash {

// "SIGSEGV" and friends.
const char* SignalName(int sig);
// What the signal means, in Portuguese ("falha de segmentação").
const char* SignalMeaning(int sig);
// Why the kernel raised it, from si_code ("endereço não mapeado"); empty when unknown.
const char* SignalCause(int sig, int code);

void FormatRegisters(const ucontext_t& context, TFixedWriter& out);
// A set of general registers in ucontext_t's layout; the fault registers (error code, trap
// number, CR2) only with `fault`, since only a signal has them.
void FormatRegisterSet(const greg_t* registers, bool fault, TFixedWriter& out);
// Hex and text dump of the bytes from `address - before` to `address + after`, 16 per line;
// unreadable bytes show as "??" and bytes of registered secrets as "**".
void FormatMemoryAround(const char* title, std::uintptr_t address, int before, int after, TFixedWriter& out);
// Every dump of a fatal signal: instruction, faulting address (when the signal has one), stack.
void FormatMachineState(int sig, const siginfo_t& info, const ucontext_t& context, TFixedWriter& out);
// Every dump of an exception: the registers and the instructions around the throw (`atThrow`), or,
// when the throw was not recorded, around the point that caught it.
void FormatExceptionState(const greg_t* registers, bool atThrow, TFixedWriter& out);

std::uintptr_t InstructionPointer(const ucontext_t& context);

}  // namespace crash
