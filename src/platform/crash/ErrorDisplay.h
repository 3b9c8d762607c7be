#pragma once
// The application's error display for what no window catches: the masked-edit validation error
// gets the plain message box; every other exception gets a report and the crash box.
#include <QString>
#include <exception>

namespace crash {

// Shows the error held by `error`, caught in `context` (the event and its receiver, or "main").
// Answers when the user chose "continue application" (offered only when `canContinue`); "restart
// application" and "close application" end the process. On a thread other than the interface's,
// the report is written at once and the box is shown by the interface thread later.
void ShowException(const std::exception_ptr& error, const QString& context, bool canContinue);

}  // namespace crash
