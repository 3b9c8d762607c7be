/*
 * Keeps the message also as UTF-8 in the object, so the pointer from what() outlives the call.
 */
#include "platform/sysutils/Exception.h"

namespace sysutils {

Exception::Exception(QString message, int helpContext)
    : message_(std::move(message)), helpContext_(helpContext), utf8_(message_.toUtf8()) {}

Exception::~Exception() = default;

// Pointers obtained from what() earlier must not be used afterwards.
void Exception::SetMessage(const QString& message) {
  message_ = message;
  utf8_ = message_.toUtf8();
}

}  // namespace sysutils
