#pragma once
// What the tests of the connection windows share: one private keyring and one private Firebird
// server for the whole run (libsecret keeps the process's session connection, as in one desktop
// session), made when a test first needs them.
#include <QString>
#include <QStringList>

#include "connection/UCatalogoConexoes.h"
#include "support/PrivateFirebirdServer.h"
#include "support/PrivateKeyring.h"

namespace connectiontest {

// The keyring; from its first use on, this process's session bus is the keyring's.
testsupport::PrivateKeyring& Chaveiro();
// The server, with one database whose path it answers in `Base()`.
testsupport::PrivateFirebirdServer& Servidor();
QString Base();

// What secret-tool finds for this connection, or empty.
QString SegredoNoChaveiro(const connection::TConexaoCatalogo& c);

// Every form in which `senha` could lie in a file: as typed (UTF-8, UTF-16, one byte a character),
// in the stored form with the key in use, and in Base64.
QList<QByteArray> FormasDaSenha(const QString& senha);

}  // namespace connectiontest
