#pragma once
// The functions of the ODBC driver manager (unixODBC) that the ODBC back end calls, taken from the
// library when an ODBC database is first used. Linking the driver manager would make every start
// of the program load and bind it (and the libraries it needs), while most runs never open an
// ODBC connection.
#include <sql.h>
#include <sqlext.h>

#include <QString>

namespace driver::odbc {

// The library file, by its ABI name (Debian's libodbc2).
inline constexpr const char* kOdbcLibraryFile = "libodbc.so.2";

struct TOdbcFunctions {
  decltype(&::SQLAllocHandle) AllocHandle;
  decltype(&::SQLBindParameter) BindParameter;
  decltype(&::SQLDescribeCol) DescribeCol;
  decltype(&::SQLDescribeParam) DescribeParam;
  decltype(&::SQLDisconnect) Disconnect;
  decltype(&::SQLDriverConnect) DriverConnect;
  decltype(&::SQLEndTran) EndTran;
  decltype(&::SQLExecDirect) ExecDirect;
  decltype(&::SQLExecute) Execute;
  decltype(&::SQLFetch) Fetch;
  decltype(&::SQLFreeHandle) FreeHandle;
  decltype(&::SQLFreeStmt) FreeStmt;
  decltype(&::SQLGetData) GetData;
  decltype(&::SQLGetDiagRec) GetDiagRec;
  decltype(&::SQLGetFunctions) GetFunctions;
  decltype(&::SQLGetInfo) GetInfo;
  decltype(&::SQLNumParams) NumParams;
  decltype(&::SQLNumResultCols) NumResultCols;
  decltype(&::SQLPrepare) Prepare;
  decltype(&::SQLRowCount) RowCount;
  decltype(&::SQLSetConnectAttr) SetConnectAttr;
  decltype(&::SQLSetEnvAttr) SetEnvAttr;
};

// The driver manager's functions, the library loaded on the first call. Throws
// sysutils::EDatabaseError, telling the library and the loader's reason, when it cannot be used; a
// failed load is tried again on the next call. Any thread. Every handle comes from AllocHandle, so
// code that holds a handle finds the library loaded.
const TOdbcFunctions& Odbc();

// Loads `file` as the driver manager into `functions`; false with `problem` told when it cannot.
// For checking how a missing or wrong library is told.
bool LoadOdbcFrom(const char* file, TOdbcFunctions* functions, QString* problem);

}  // namespace driver::odbc
