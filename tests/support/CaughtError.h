#pragma once
// The error a piece of code raises, for tests that compare class names and messages.
#include <gtest/gtest.h>

#include <QString>

#include "platform/sysutils/Exception.h"

namespace sysutils {
inline void PrintTo(TDatabaseFault fault, std::ostream* os) {
  switch (fault) {
    case TDatabaseFault::Unclassified: *os << "Unclassified"; return;
    case TDatabaseFault::Other: *os << "Other"; return;
    case TDatabaseFault::ConnectionLost: *os << "ConnectionLost"; return;
    case TDatabaseFault::LockConflict: *os << "LockConflict"; return;
  }
}
}  // namespace sysutils

namespace testsupport {

struct Caught {
  QString className;  // empty when nothing was raised
  QString message;
};

template <class Fn>
Caught ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const sysutils::Exception& e) {
    return {e.ClassName(), e.Message()};
  }
  return {};
}

// The message of the EDatabaseError `fn` raises, with what the back end classified it as; fails
// the test when it raises none.
struct CaughtDatabaseError {
  QString message;
  sysutils::TDatabaseFault fault = sysutils::TDatabaseFault::Unclassified;
};
template <class Fn>
CaughtDatabaseError DatabaseErrorOf(Fn fn) {
  try {
    fn();
  } catch (const sysutils::EDatabaseError& e) {
    return {e.Message(), e.Fault()};
  }
  ADD_FAILURE() << "no error was raised";
  return {};
}
template <class Fn>
QString DatabaseErrorText(Fn fn) {
  return DatabaseErrorOf(fn).message;
}

}  // namespace testsupport
