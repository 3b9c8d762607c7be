/*
 * Starts a private keyring and a private database server on first request and hands the same ones
 * to every later caller. File-level pointers hold them until a global test environment stops both
 * after the last test. Looking up a secret goes through the keyring's accessor and asking for the
 * database path goes through the server's, so either call may be the one that starts the resource.
 */
#include "ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "connection/UClassCriptografiaSenhas.h"
#include "connection/USenhaChaveiro.h"

namespace connectiontest {

namespace {

std::unique_ptr<testsupport::PrivateKeyring> g_chaveiro;
std::unique_ptr<testsupport::PrivateFirebirdServer> g_servidor;
QString g_base;

// Stops both at the end of the run, while the application object still exists.
class Recursos : public testing::Environment {
 public:
  void TearDown() override {
    g_servidor.reset();
    g_chaveiro.reset();
  }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const g_recursos = testing::AddGlobalTestEnvironment(new Recursos);

}  // namespace

testsupport::PrivateKeyring& Chaveiro() {
  if (!g_chaveiro) {
    g_chaveiro = std::make_unique<testsupport::PrivateKeyring>();
    qputenv("DBUS_SESSION_BUS_ADDRESS", g_chaveiro->Address().toUtf8());
  }
  return *g_chaveiro;
}

testsupport::PrivateFirebirdServer& Servidor() {
  if (!g_servidor) g_servidor = std::make_unique<testsupport::PrivateFirebirdServer>();
  return *g_servidor;
}

QString Base() {
  if (g_base.isEmpty()) g_base = Servidor().CreateDatabase(QStringLiteral("conexoes.fdb"));
  return g_base;
}

QString SegredoNoChaveiro(const connection::TConexaoCatalogo& c) {
  QStringList atributos;
  // Flattened to name, value, name, value, the order in which the search takes them.
  for (const auto& [nome, valor] : connection::AtributosSenha(c)) atributos << nome << valor;
  // Starts as a failure, so only a reported 0 lets the text through.
  int rc = -1;
  const QString segredo = Chaveiro().Lookup(atributos, &rc);
  return rc == 0 ? segredo : QString();
}

QList<QByteArray> FormasDaSenha(const QString& senha) {
  const QByteArray utf8 = senha.toUtf8();
  // The UTF-16 form is in the machine's own byte order without a terminator: three letters give
  // six bytes.
  return {utf8,
          QByteArray(reinterpret_cast<const char*>(senha.utf16()), senha.size() * 2),
          senha.toLatin1(),
          TCriptografiaSenha(nullptr).CriptografarSenha(senha, 0).toLatin1(),
          utf8.toBase64()};
}

}  // namespace connectiontest
