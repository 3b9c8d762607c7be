#pragma once
// The error a piece of code raises, for tests that compare class names and messages.
#include <gtest/gtest.h>

#include <QString>

#include "platform/sysutils/Exception.h"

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

// The message of the EDatabaseError `fn` raises; fails the test when it raises none.
template <class Fn>
QString DatabaseErrorText(Fn fn) {
  try {
    fn();
  } catch (const sysutils::EDatabaseError& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no error was raised";
  return QString();
}

}  // namespace testsupport
