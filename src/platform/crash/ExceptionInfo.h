#pragma once
// What the reporter knows about an exception that reached it: class, message and where it was
// thrown.
#include <QString>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/crash/ThrowSite.h"

namespace crash {

struct TExceptionInfo {
  QString className;  // sysutils::Exception::ClassName(), else the demangled C++ type
  QString message;
  bool isEditError = false;  // sysutils::EDBEditError: a plain message box, no report
  std::vector<std::uintptr_t> throwStack;  // return addresses of the throw, when recorded
  // The thrower's registers at the throw, when recorded (TThrowSite).
  bool hasThrowRegisters = false;
  gregset_t throwRegisters{};
};

// Describes the exception held by `error`.
TExceptionInfo DescribeException(const std::exception_ptr& error);

// Demangled name of a C++ type.
QString DemangledTypeName(const char* mangled);

}  // namespace crash
