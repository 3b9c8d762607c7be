#pragma once
// How Firebird attachments end when the process ends, and a bound on opening one.
//
// The client library's exit-time shutdown, run with an attachment still open, can keep the
// process busy for minutes while it holds the database; an embedded database held by a stuck
// process can keep a new attach waiting forever. So every open attachment is known here and can
// be rolled back and detached before the process ends, and an attach gives up after the
// connection timeout.
#include <QByteArray>
#include <QStringList>

#include "platform/driver/firebird/FirebirdApi.h"

namespace driver {

// Rolls back and detaches every open Firebird attachment of this process, quietly. Call it
// before the process ends in any way but the orderly one (an exit a library asked for, the crash
// box), so that the client library's own shutdown never meets an open attachment.
void DetachAllDatabases() noexcept;

namespace fb {

class FirebirdConnection;

// The registry of open attachments.
void NoteAttached(FirebirdConnection* connection);
void NoteDetached(FirebirdConnection* connection);

// Seconds an attach may take: the "Connection Timeout" line, 15 when absent or not a positive
// number.
int AttachTimeoutSeconds(const QStringList& params);

// attachDatabase through the dispatcher, given up after `timeoutSeconds`: then it answers nothing
// with *timedOut set and `status` untouched; the attempt goes on by itself and detaches whatever
// it gets. Otherwise it answers what attachDatabase answered, with its status in `status`.
Ref<Firebird::IAttachment> AttachWithin(Firebird::CheckStatusWrapper* status, const QByteArray& name,
                                        unsigned dpbLength, const unsigned char* dpb, int timeoutSeconds,
                                        bool* timedOut);

// The message of an attach that was given up.
QString AttachTimeoutMessage(const QString& attachName, int timeoutSeconds);

}  // namespace fb
}  // namespace driver
