#pragma once
// Stacks of this process's threads: libdw walks a stack from a thread's saved registers (reading
// memory without faulting), and backward-cpp turns each address into function, source line and
// module.
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace crash {

struct TStackFrame {
  std::uintptr_t pc = 0;
  // True for the frame that was executing (pc is the instruction itself); false for callers (pc is
  // a return address, so the call lies just before it).
  bool activation = false;
};

class TStackWalker {
 public:
  TStackWalker();
  ~TStackWalker();
  TStackWalker(const TStackWalker&) = delete;
  TStackWalker& operator=(const TStackWalker&) = delete;

  // Frames from the registers of `context`, innermost first. Empty (with Error()) on failure.
  std::vector<TStackFrame> Walk(const ucontext_t& context, int maxFrames = 64);
  const std::string& Error() const { return error_; }

  // One line per frame ("#03 0x... function em arquivo:linha [módulo+0x...]"), with the inlined
  // calls under it.
  // `progress`, when given, is called after each frame.
  std::string Describe(const std::vector<TStackFrame>& frames, void (*progress)() = nullptr);
  // Function and source line of one address, for the short "place" of an error.
  std::string DescribeAddress(std::uintptr_t address, bool activation);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// Raw return addresses of the calling thread, innermost first, skipping `skip` frames. Cheap
// enough to run on every throw.
int CaptureCurrentStack(std::uintptr_t* addresses, int capacity, int skip);

}  // namespace crash
