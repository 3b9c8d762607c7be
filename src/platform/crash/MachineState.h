#pragma once
// The processor state of a fatal signal as report text: registers and the bytes around the
// failing instruction, the faulting address and the top of the stack. Async-signal-safe, so that
// the fatal-signal handler can write it even when nothing else works.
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
// Hex and text dump of the bytes from `address - before` to `address + after`, 16 per line;
// unreadable bytes show as "??" and bytes of registered secrets as "**".
void FormatMemoryAround(const char* title, std::uintptr_t address, int before, int after, TFixedWriter& out);
// Every dump of a fatal signal: instruction, faulting address (when the signal has one), stack.
void FormatMachineState(int sig, const siginfo_t& info, const ucontext_t& context, TFixedWriter& out);

std::uintptr_t InstructionPointer(const ucontext_t& context);

}  // namespace crash
