#pragma once
// The report of an exception: written once per run for the same class, message and place.
#include <QString>

#include "platform/crash/ExceptionInfo.h"

namespace crash {

struct TReportOutcome {
  QString reportText;  // scrubbed
  QString path;        // where the report is, or was meant to be
  bool inDataFolder = false;
  bool written = false;
  bool repeated = false;  // reported earlier in this run; nothing was written now
  QString error;          // why it could not be written
};

// Builds and appends the report of `info`, caught in `context` (the event and its receiver, or
// "main"). Thread-safe.
TReportOutcome ReportException(const TExceptionInfo& info, const QString& context);

// Forgets the errors reported so far (tests run many in one process).
void ForgetReportedErrors();

}  // namespace crash
