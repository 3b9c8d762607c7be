#include "platform/crash/MachineState.h"

#include "platform/crash/Secrets.h"

namespace crash {

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "sinal";
  }
}

const char* SignalMeaning(int sig) {
  switch (sig) {
    case SIGSEGV: return "falha de segmentação (acesso inválido à memória)";
    case SIGBUS: return "erro de barramento (acesso a memória sem página por trás)";
    case SIGILL: return "instrução ilegal";
    case SIGFPE: return "erro aritmético (divisão inteira por zero ou transbordamento)";
    case SIGABRT: return "término anormal (abort)";
    default: return "sinal fatal";
  }
}

const char* SignalCause(int sig, int code) {
  if (code == SI_USER) return "enviado por outro processo (kill)";
  if (code == SI_TKILL) return "enviado pelo próprio processo (raise/abort)";
  switch (sig) {
    case SIGSEGV:
      if (code == SEGV_MAPERR) return "endereço não mapeado";
      if (code == SEGV_ACCERR) return "acesso sem permissão";
      break;
    case SIGBUS:
      if (code == BUS_ADRALN) return "endereço desalinhado";
      if (code == BUS_ADRERR) return "endereço físico inexistente";
      break;
    case SIGFPE:
      if (code == FPE_INTDIV) return "divisão inteira por zero";
      if (code == FPE_INTOVF) return "transbordamento inteiro";
      if (code == FPE_FLTDIV) return "divisão de ponto flutuante por zero";
      break;
    case SIGILL:
      if (code == ILL_ILLOPN) return "operando ilegal";
      if (code == ILL_ILLOPC) return "código de operação ilegal";
      if (code == ILL_PRVOPC) return "instrução privilegiada";
      break;
    default: break;
  }
  return "";
}

std::uintptr_t InstructionPointer(const ucontext_t& context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
#else
  (void)context;
  return 0;
#endif
}

void FormatRegisters(const ucontext_t& context, TFixedWriter& out) {
  FormatRegisterSet(context.uc_mcontext.gregs, true, out);
}

void FormatRegisterSet(const greg_t* g, bool fault, TFixedWriter& out) {
#if defined(__x86_64__)
  struct Reg {
    const char* name;
    int index;
  };
  static const Reg kRegs[] = {
      {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
      {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}, {"R8 ", REG_R8},  {"R9 ", REG_R9},
      {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14},
      {"R15", REG_R15}, {"RIP", REG_RIP}, {"EFL", REG_EFL}, {"ERR", REG_ERR}, {"TRP", REG_TRAPNO},
      {"CR2", REG_CR2},
  };
  int column = 0;
  for (const Reg& r : kRegs) {
    if (!fault && (r.index == REG_ERR || r.index == REG_TRAPNO || r.index == REG_CR2)) continue;
    out.Text("  ").Text(r.name).Char(' ').Hex(static_cast<std::uint64_t>(g[r.index]), 16);
    if (++column == 4) {
      out.Char('\n');
      column = 0;
    }
  }
  if (column) out.Char('\n');
#else
  (void)g;
  (void)fault;
  out.Text("  (registradores não disponíveis nesta arquitetura)\n");
#endif
}

void FormatMemoryAround(const char* title, std::uintptr_t address, int before, int after, TFixedWriter& out) {
  constexpr int kMaxWindow = 512;
  // Secrets are matched over a wider window so that one cut by the window's edge is still found.
  constexpr int kMargin = 256;
  unsigned char bytes[kMaxWindow + 2 * kMargin];
  bool unreadable[kMaxWindow + 2 * kMargin];
  bool masked[kMaxWindow + 2 * kMargin];
  if (before + after > kMaxWindow) after = kMaxWindow - before;
  std::uintptr_t start = (address - static_cast<std::uintptr_t>(before)) & ~static_cast<std::uintptr_t>(15);
  if (address < static_cast<std::uintptr_t>(before)) start = 0;
  const int length = ((before + after + 15) / 16) * 16;
  const std::uintptr_t wideStart = start >= kMargin ? start - kMargin : 0;
  const int wideLength = static_cast<int>(start - wideStart) + length + kMargin;
  for (int i = 0; i < wideLength; ++i) {
    unreadable[i] = SafeRead(&bytes[i], wideStart + static_cast<std::uintptr_t>(i), 1) != 1;
    masked[i] = false;
    if (unreadable[i]) bytes[i] = 0;
  }
  MaskSecretBytes(bytes, unreadable, masked, static_cast<std::size_t>(wideLength));
  out.Text(title).Text(" (").Address(address).Text("):\n");
  const int offset = static_cast<int>(start - wideStart);
  for (int line = 0; line < length; line += 16) {
    out.Text("  ").Address(start + static_cast<std::uintptr_t>(line)).Text(": ");
    for (int i = 0; i < 16; ++i) {
      const int k = offset + line + i;
      if (unreadable[k]) out.Text("??");
      else if (masked[k]) out.Text("**");
      else out.Hex(bytes[k], 2);
      out.Char(start + static_cast<std::uintptr_t>(line + i) == address ? '<' : ' ');
    }
    out.Text(" |");
    for (int i = 0; i < 16; ++i) {
      const int k = offset + line + i;
      const unsigned char c = bytes[k];
      out.Char(unreadable[k] ? ' ' : (c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.'));
    }
    out.Text("|\n");
  }
}

void FormatMachineState(int sig, const siginfo_t& info, const ucontext_t& context, TFixedWriter& out) {
  out.Text("-- Registradores --\n");
  FormatRegisters(context, out);
  out.Text("\n-- Memória --\n");
  FormatMemoryAround("Instruções em torno do endereço da instrução", InstructionPointer(context), 64, 64, out);
  if (sig == SIGSEGV || sig == SIGBUS) {
    FormatMemoryAround("Bytes em torno do endereço da falha", reinterpret_cast<std::uintptr_t>(info.si_addr), 64, 64,
                       out);
  }
#if defined(__x86_64__)
  FormatMemoryAround("Topo da pilha", static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]), 0, 128, out);
#endif
}

void FormatExceptionState(const greg_t* registers, bool atThrow, TFixedWriter& out) {
  out.Text("-- Registradores --\n");
  out.Text(atThrow ? "  (no lançamento da exceção)\n"
                   : "  (onde a exceção foi tratada: o lançamento não foi registrado)\n");
  FormatRegisterSet(registers, false, out);
  out.Text("\n-- Memória --\n");
#if defined(__x86_64__)
  FormatMemoryAround(atThrow ? "Instruções em torno do local do lançamento" : "Instruções em torno do local do tratamento",
                     static_cast<std::uintptr_t>(registers[REG_RIP]), 64, 64, out);
#else
  out.Text("  (endereço da instrução não disponível nesta arquitetura)\n");
#endif
}

}  // namespace crash
