#pragma once
// Shared pieces of the Firebird back end: the client's master interface, owners for its
// interfaces, a status of one's own for quiet clean-up, and the formatting of a failed status
// vector.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>
#include <memory>

#include "platform/driver/DB.h"
#include "platform/driver/TextCodec.h"
#include "platform/sysutils/Exception.h"

namespace driver::fb {

Firebird::IMaster* Master();

// Owns one reference of a client interface. Releasing the last reference of an interface that was
// never ended makes the client end it (a transaction is rolled back, a statement freed, a result
// set closed, an attachment detached), so an owner going out of scope on any path leaves nothing
// behind.
struct Releaser {
  template <class T>
  void operator()(T* object) const noexcept {
    object->release();
  }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// Status vectors and parameter-block builders are disposed of, not released.
struct Disposer {
  template <class T>
  void operator()(T* object) const noexcept {
    object->dispose();
  }
};
template <class T>
using Disposable = std::unique_ptr<T, Disposer>;

inline bool Failed(Firebird::CheckStatusWrapper* st) {
  return (st->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

// A status vector of its own, for calls whose failure is dealt with on the spot (clean-up after
// an error, detaching a dead attachment) and must not overwrite the error being reported.
class LocalStatus {
 public:
  LocalStatus() : raw_(Master()->getStatus()), wrapper_(raw_.get()) {}
  LocalStatus(const LocalStatus&) = delete;
  LocalStatus& operator=(const LocalStatus&) = delete;
  Firebird::CheckStatusWrapper* get() { return &wrapper_; }
  bool Failed() { return fb::Failed(&wrapper_); }

 private:
  Disposable<Firebird::IStatus> raw_;
  Firebird::CheckStatusWrapper wrapper_;
};

// The calls that end an interface. Each releases the interface when it succeeds; when it fails
// the interface is still there (a transaction whose commit failed can still be rolled back).
inline constexpr auto kCommit = [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* st) { t->commit(st); };
inline constexpr auto kRollback = [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* st) { t->rollback(st); };
inline constexpr auto kCloseResult = [](Firebird::IResultSet* r, Firebird::CheckStatusWrapper* st) { r->close(st); };
inline constexpr auto kFreeStatement = [](Firebird::IStatement* s, Firebird::CheckStatusWrapper* st) { s->free(st); };
inline constexpr auto kCloseBlob = [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->close(st); };
inline constexpr auto kCancelBlob = [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->cancel(st); };
inline constexpr auto kDetach = [](Firebird::IAttachment* a, Firebird::CheckStatusWrapper* st) { a->detach(st); };

// Ends the owned interface with `call`. True when it ended (the client released it and the owner
// is empty); false when the call failed, with the interface still owned and the failure in `st`.
template <class T, class Call>
bool End(Ref<T>& object, Firebird::CheckStatusWrapper* st, Call call) {
  call(object.get(), st);
  if (Failed(st)) return false;
  static_cast<void>(object.release());  // the client has let go of it already
  return true;
}

// Ends the owned interface without raising: when the call fails (a dead connection) the
// reference is released all the same.
template <class T, class Call>
void EndQuietly(Ref<T>& object, Call call) noexcept {
  if (object == nullptr) return;
  LocalStatus st;
  if (!End(object, st.get(), call)) object.reset();
}

// True when the status vector says the connection to the server is gone (network read or write,
// lost connection, attachment shut down, dead handle).
bool IsConnectionLost(const intptr_t* errors);
// True when the status vector holds this error code.
bool HasErrorCode(const intptr_t* errors, intptr_t code);

// What the status vector says the failure is: a lost connection, a conflict with another
// transaction's lock (a deadlock, a lock wait that timed out), or another failure.
sysutils::TDatabaseFault FaultOf(const intptr_t* errors);

// The whole status vector as text, one message per line. When the connection is gone and the
// client did not say so itself, the first line is the network line the InterBase client used to
// give, naming the host, so that such failures are recognised by their text.
QString StatusText(const intptr_t* errors, const TextCodec& codec, const QString& host);

// The first line of a lost connection.
QString NetworkLine(const QString& host);

// The field type of a described column or parameter.
TFieldType FieldTypeOf(unsigned type, int subType, int scale);

// The Firebird number of a character set.
unsigned CharSetId(const TextCodec& codec);

}  // namespace driver::fb
