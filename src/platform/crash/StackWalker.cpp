#include "platform/crash/StackWalker.h"

#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>
#include <unwind.h>

#define BACKWARD_HAS_DW 1
#define BACKWARD_HAS_UNWIND 1
#include <backward.hpp>

#include <cstdio>

#include "platform/crash/AsyncSafe.h"

namespace crash {

namespace {

// The pid libdw is told for our own process; thread ids are looked up in the walker's table.
const Dwfl_Callbacks kDwflCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};

}  // namespace

struct TStackWalker::Impl {
  Dwfl* dwfl = nullptr;
  bool attached = false;
  const ucontext_t* current = nullptr;
  std::vector<TStackFrame>* out = nullptr;
  int maxFrames = 0;
  backward::TraceResolver resolver;

  static pid_t NextThread(Dwfl*, void* arg, void** threadArg) {
    // One pseudo-thread: the context being walked now.
    if (*threadArg) return 0;
    *threadArg = arg;
    return 1;
  }
  static bool GetThread(Dwfl*, pid_t tid, void* arg, void** threadArg) {
    *threadArg = arg;
    return tid == 1;
  }
  static bool MemoryRead(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void*) {
    return SafeRead(result, static_cast<std::uintptr_t>(address), sizeof *result) == sizeof *result;
  }
  static bool SetInitialRegisters(Dwfl_Thread* thread, void* arg) {
    auto* self = static_cast<Impl*>(arg);
#if defined(__x86_64__)
    const greg_t* g = self->current->uc_mcontext.gregs;
    // DWARF register numbers of x86-64: rax rdx rcx rbx rsi rdi rbp rsp r8..r15, then the return
    // address column (rip).
    const Dwarf_Word regs[17] = {
        Dwarf_Word(g[REG_RAX]), Dwarf_Word(g[REG_RDX]), Dwarf_Word(g[REG_RCX]), Dwarf_Word(g[REG_RBX]),
        Dwarf_Word(g[REG_RSI]), Dwarf_Word(g[REG_RDI]), Dwarf_Word(g[REG_RBP]), Dwarf_Word(g[REG_RSP]),
        Dwarf_Word(g[REG_R8]),  Dwarf_Word(g[REG_R9]),  Dwarf_Word(g[REG_R10]), Dwarf_Word(g[REG_R11]),
        Dwarf_Word(g[REG_R12]), Dwarf_Word(g[REG_R13]), Dwarf_Word(g[REG_R14]), Dwarf_Word(g[REG_R15]),
        Dwarf_Word(g[REG_RIP])};
    return dwfl_thread_state_registers(thread, 0, 17, regs);
#else
    (void)thread;
    (void)self;
    return false;
#endif
  }
  static int Frame(Dwfl_Frame* frame, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation)) return DWARF_CB_ABORT;
    self->out->push_back({static_cast<std::uintptr_t>(pc), activation});
    if (static_cast<int>(self->out->size()) >= self->maxFrames) return DWARF_CB_ABORT;
    return DWARF_CB_OK;
  }
};

TStackWalker::TStackWalker() : impl_(std::make_unique<Impl>()) {
  static const Dwfl_Thread_Callbacks kThreadCallbacks = {Impl::NextThread,          Impl::GetThread,
                                                         Impl::MemoryRead,          Impl::SetInitialRegisters,
                                                         nullptr,                   nullptr};
  impl_->dwfl = dwfl_begin(&kDwflCallbacks);
  if (!impl_->dwfl) {
    error_ = dwfl_errmsg(-1);
    return;
  }
  dwfl_report_begin(impl_->dwfl);
  const int rc = dwfl_linux_proc_report(impl_->dwfl, ::getpid());
  dwfl_report_end(impl_->dwfl, nullptr, nullptr);
  if (rc != 0) {
    error_ = "libdw não leu os módulos do processo";
    return;
  }
  impl_->attached = dwfl_attach_state(impl_->dwfl, nullptr, ::getpid(), &kThreadCallbacks, impl_.get());
  if (!impl_->attached) error_ = dwfl_errmsg(-1);
}

TStackWalker::~TStackWalker() {
  if (impl_->dwfl) dwfl_end(impl_->dwfl);
}

std::vector<TStackFrame> TStackWalker::Walk(const ucontext_t& context, int maxFrames) {
  std::vector<TStackFrame> frames;
  if (!impl_->attached) return frames;
  impl_->current = &context;
  impl_->out = &frames;
  impl_->maxFrames = maxFrames;
  // libdw reports the end of a stack as an error on some systems; the frames found are kept.
  dwfl_getthread_frames(impl_->dwfl, 1, Impl::Frame, impl_.get());
  impl_->current = nullptr;
  impl_->out = nullptr;
  if (frames.empty()) error_ = dwfl_errmsg(-1);
  return frames;
}

std::string TStackWalker::DescribeAddress(std::uintptr_t address, bool activation) {
  // A return address points after the call; the call itself is one byte before.
  const std::uintptr_t lookup = activation || address == 0 ? address : address - 1;
  backward::ResolvedTrace trace =
      impl_->resolver.resolve(backward::ResolvedTrace(backward::Trace(reinterpret_cast<void*>(lookup), 0)));
  std::string text = trace.object_function.empty() ? std::string("?") : trace.object_function;
  if (!trace.source.filename.empty()) {
    text += " em " + trace.source.filename + ':' + std::to_string(trace.source.line);
  }
  return text;
}

std::string TStackWalker::Describe(const std::vector<TStackFrame>& frames, void (*progress)()) {
  std::string out;
  char head[64];
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const TStackFrame& f = frames[i];
    const std::uintptr_t lookup = f.activation || f.pc == 0 ? f.pc : f.pc - 1;
    std::snprintf(head, sizeof head, "  #%02zu 0x%016llx ", i, static_cast<unsigned long long>(f.pc));
    out += head;
    backward::ResolvedTrace trace =
        impl_->resolver.resolve(backward::ResolvedTrace(backward::Trace(reinterpret_cast<void*>(lookup), i)));
    out += trace.object_function.empty() ? std::string("?") : trace.object_function;
    if (!trace.source.filename.empty()) {
      out += " em " + trace.source.filename + ':' + std::to_string(trace.source.line);
    }
    Dwfl_Module* module = impl_->dwfl ? dwfl_addrmodule(impl_->dwfl, lookup) : nullptr;
    if (module) {
      Dwarf_Addr start = 0;
      const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
      char offset[32];
      std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(f.pc - start));
      out += std::string(" [") + (name ? name : "?") + offset + ']';
    }
    out += '\n';
    // Inlined calls, innermost last, as the compiler recorded their call sites.
    for (auto it = trace.inliners.rbegin(); it != trace.inliners.rend(); ++it) {
      out += "        chamada em linha de " + (it->function.empty() ? std::string("?") : it->function);
      if (!it->filename.empty()) out += " em " + it->filename + ':' + std::to_string(it->line);
      out += '\n';
    }
    if (progress) progress();
  }
  return out;
}

namespace {

struct UnwindState {
  std::uintptr_t* addresses;
  int capacity;
  int skip;
  int count;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  int beforeInstruction = 0;
  const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (state->skip > 0) {
    --state->skip;
    return _URC_NO_REASON;
  }
  if (state->count >= state->capacity) return _URC_END_OF_STACK;
  state->addresses[state->count++] = ip;
  return ip ? _URC_NO_REASON : _URC_END_OF_STACK;
}

}  // namespace

int CaptureCurrentStack(std::uintptr_t* addresses, int capacity, int skip) {
  // Skips this function's own frame as well.
  UnwindState state{addresses, capacity, skip + 1, 0};
  _Unwind_Backtrace(CollectFrame, &state);
  return state.count;
}

}  // namespace crash
