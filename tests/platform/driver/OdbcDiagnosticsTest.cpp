// What the ODBC back end makes of a failed call's diagnostic records: the text the failure
// handling shows (a connection exception carries "Communication link failure") and the kind of
// failure it is, from the SQLSTATEs and SQL Server's own numbers.
#include <gtest/gtest.h>

#include "platform/driver/odbc/OdbcDiagnostics.h"
#include "support/CaughtError.h"

namespace {

using driver::odbc::DiagnosticRecord;
using sysutils::TDatabaseFault;

struct DiagnosticsCase {
  const char* name;
  QList<DiagnosticRecord> records;
  const char* text;
  TDatabaseFault fault;
};

void PrintTo(const DiagnosticsCase& c, std::ostream* os) { *os << c.name; }

class OdbcDiagnostics : public testing::TestWithParam<DiagnosticsCase> {};

TEST_P(OdbcDiagnostics, TextAndKind) {
  const DiagnosticsCase& c = GetParam();
  EXPECT_EQ(driver::odbc::DiagnosticText(c.records), QString::fromUtf8(c.text));
  EXPECT_EQ(driver::odbc::FaultOf(c.records), c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Records, OdbcDiagnostics,
    testing::Values(
        DiagnosticsCase{"link_lost_mid_statement",
                        {{"08S01", "[FreeTDS][SQL Server]Write to the server failed", 20017}},
                        "Communication link failure\n[FreeTDS][SQL Server]Write to the server failed (SQLSTATE 08S01)",
                        TDatabaseFault::ConnectionLost},
        // The driver said it itself: the line is not added twice.
        DiagnosticsCase{"link_failure_in_the_drivers_words",
                        {{"08S01", "[Microsoft][ODBC Driver 17 for SQL Server]Communication link failure", 0}},
                        "[Microsoft][ODBC Driver 17 for SQL Server]Communication link failure (SQLSTATE 08S01)",
                        TDatabaseFault::ConnectionLost},
        // A lost link behind another record still counts.
        DiagnosticsCase{"link_lost_after_a_timeout",
                        {{"HYT00", "[FreeTDS][SQL Server]Timeout expired", 0},
                         {"08001", "[FreeTDS][SQL Server]Unable to connect to data source", 0}},
                        "Communication link failure\n[FreeTDS][SQL Server]Timeout expired (SQLSTATE HYT00)\n"
                        "[FreeTDS][SQL Server]Unable to connect to data source (SQLSTATE 08001)",
                        TDatabaseFault::ConnectionLost},
        DiagnosticsCase{"deadlock_victim",
                        {{"40001",
                          "[FreeTDS][SQL Server]Transaction (Process ID 53) was deadlocked on lock resources with "
                          "another process and has been chosen as the deadlock victim. Rerun the transaction.",
                          1205}},
                        "[FreeTDS][SQL Server]Transaction (Process ID 53) was deadlocked on lock resources with another "
                        "process and has been chosen as the deadlock victim. Rerun the transaction. (SQLSTATE 40001)",
                        TDatabaseFault::LockConflict},
        // The end of a wait bounded by SET LOCK_TIMEOUT: its words do not say deadlock.
        DiagnosticsCase{"lock_request_timed_out",
                        {{"HY000", "[FreeTDS][SQL Server]Lock request time out period exceeded.", 1222}},
                        "[FreeTDS][SQL Server]Lock request time out period exceeded. (SQLSTATE HY000)",
                        TDatabaseFault::LockConflict},
        DiagnosticsCase{"key_violation",
                        {{"23000",
                          "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_RegraFormulario'.", 2627}},
                        "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_RegraFormulario'. "
                        "(SQLSTATE 23000)",
                        TDatabaseFault::Other},
        DiagnosticsCase{"no_record", {}, "Erro desconhecido do driver ODBC", TDatabaseFault::Other}),
    [](const testing::TestParamInfo<DiagnosticsCase>& info) { return std::string(info.param.name); });

}  // namespace
