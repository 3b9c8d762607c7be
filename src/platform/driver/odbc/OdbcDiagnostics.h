#pragma once
// The text of a failed ODBC call, and what kind of failure it is.
#include <sql.h>

#include <QString>
#include <QStringList>

#include "platform/sysutils/Exception.h"

namespace driver::odbc {

struct DiagnosticRecord {
  QString state;    // SQLSTATE, five characters
  QString message;  // as the driver manager and driver give it
  int native = 0;   // the server's own error number
};

// Every diagnostic record of the handle.
QList<DiagnosticRecord> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The records one per line, each message followed by its SQLSTATE. A connection exception
// (SQLSTATE class 08) carries "Communication link failure", as the platform's SQL Server driver
// said it, so that a lost connection is recognised by its text.
QString DiagnosticText(const QList<DiagnosticRecord>& records);

// What the records say the failure is: a connection exception (SQLSTATE class 08) is a lost
// connection; a deadlock victim (SQLSTATE 40001, SQL Server's 1205) or a lock request that timed
// out (SQL Server's 1222, after SET LOCK_TIMEOUT) a lock conflict.
sysutils::TDatabaseFault FaultOf(const QList<DiagnosticRecord>& records);

}  // namespace driver::odbc
