#pragma once
// The error a piece of code raises, for tests that compare class names and messages.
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

}  // namespace testsupport
