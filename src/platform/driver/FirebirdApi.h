#pragma once
// Shared pieces of the Firebird back end: the client's master interface, a status of one's own
// for quiet clean-up, and the formatting of a failed status vector.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

#include "platform/driver/TextCodec.h"
#include "platform/sysutils/Exception.h"

namespace driver::fb {

Firebird::IMaster* Master();

// A status vector of its own, for calls whose failure is dealt with on the spot (clean-up after
// an error, detaching a dead attachment) and must not overwrite the error being reported.
class LocalStatus {
 public:
  LocalStatus() : raw_(Master()->getStatus()), wrapper_(raw_) {}
  ~LocalStatus() { raw_->dispose(); }
  LocalStatus(const LocalStatus&) = delete;
  LocalStatus& operator=(const LocalStatus&) = delete;
  Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
  Firebird::CheckStatusWrapper* get() { return &wrapper_; }
  bool Failed() const { return (raw_->getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

 private:
  Firebird::IStatus* raw_;
  Firebird::CheckStatusWrapper wrapper_;
};

inline bool Failed(Firebird::CheckStatusWrapper* st) {
  return (st->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

// True when the status vector says the connection to the server is gone (network read or write,
// lost connection, attachment shut down, dead handle).
bool IsConnectionLost(const intptr_t* errors);

// The whole status vector as text, one message per line. When the connection is gone and the
// client did not say so itself, the first line is the network line the InterBase client used to
// give, naming the host, so that such failures are recognised by their text.
QString StatusText(const intptr_t* errors, const TextCodec& codec, const QString& host);

// The first line of a lost connection.
QString NetworkLine(const QString& host);

// The Firebird number of a character set.
unsigned CharSetId(const TextCodec& codec);

// Ends an interface whose ending call may fail on a dead connection: the interface is then
// released all the same. Never raises.
template <class T, class End>
void EndQuietly(T*& object, End end) {
  if (object == nullptr) return;
  LocalStatus st;
  end(object, st.get());
  if (st.Failed()) object->release();
  object = nullptr;
}

}  // namespace driver::fb
