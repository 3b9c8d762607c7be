#pragma once
// What the windows need to know of the server behind a connection, without reaching past the data
// access layer into the driver's back ends: which kind of server it is, and what a statement is
// (prepared, never run).
#include <QString>

#include "platform/driver/DB.h"

namespace driver {
class TSQLConnection;
}

namespace dataaccess {

// The kinds of the catalogue's `TipoServidor`: 0 Microsoft SQL Server; every other value InterBase
// (the Firebird family).
enum class TTipoServidor { SQLServer = 0, InterBase = 1 };

// The kind of server the connection's driver talks to.
TTipoServidor TipoServidor(const driver::TSQLConnection& conexao);

// Prepares the text (parameters written as "?") on a cursor of its own, on the connection (opened
// when it is closed), without running it: in the connection's explicit transaction when one is
// open, else in a short one of its own that changes nothing. Nothing is kept prepared afterwards.
// Raises EDatabaseError with the server's message when the text does not compile.
driver::TStatementInfo DescreverComando(driver::TSQLConnection& conexao, const QString& textoPosicional);

}  // namespace dataaccess
