// The desktop keyring through libsecret: against a real GNOME Keyring daemon on a private session
// bus (read back with secret-tool), and every way of having none, which must answer "none" without
// waiting and without starting anything.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/keyring/Keyring.h"
#include "support/CaughtError.h"
#include "support/PrivateKeyring.h"

namespace {

using testsupport::PrivateKeyring;
using testsupport::ScopedVariable;

// The stores, searches and removals here all pass this one schema name, so only the attributes
// tell one item from another.
const QString kEsquema = QStringLiteral("br.com.zorv.regras.Teste");

// Builds the full attribute set that names one item. Most calls vary only the connection; a second
// argument gives a separate item under the same connection name.
keyring::TAtributos Atributos(const QString& conexao, const QString& servidor = QStringLiteral("db.local")) {
  return {{QStringLiteral("aplicacao"), QStringLiteral("zorv-regras")},
          {QStringLiteral("conexao"), conexao},
          {QStringLiteral("servidor"), servidor}};
}

// One keyring for the whole run: libsecret keeps the process's session connection, as a
// program that runs in one desktop session does.
PrivateKeyring& Chaveiro() {
  // Created on first use and held by a plain pointer that is never deleted, so no test ends the
  // keyring that later ones share.
  static PrivateKeyring* chaveiro = [] {
    auto* k = new PrivateKeyring();
    // Set inside the one-time initializer, so the address is in the environment before any test
    // makes its first keyring call.
    qputenv("DBUS_SESSION_BUS_ADDRESS", k->Address().toUtf8());
    return k;
  }();
  return *chaveiro;
}

class Keyring : public testing::Test {
 protected:
  // Called for its side effect: the first test to get here starts the keyring, later ones find it
  // running.
  void SetUp() override { Chaveiro(); }
};

// Stores through the library, then reads back by two routes, the library and secret-tool, so a
// mistake made alike in storing and searching would still show.
TEST_F(Keyring, AStoredSecretIsFoundByItsAttributesAndSecretToolReadsIt) {
  ASSERT_TRUE(keyring::ServicoDisponivel());
  // Accents, spaces and double quotes check that the text survives encoding and is not cut or
  // escaped on the way.
  const QString segredo = QStringLiteral("Sênha com espaço, \"aspas\" e ção");
  keyring::Guardar(kEsquema, Atributos(QStringLiteral("Matriz")), QStringLiteral("rótulo"), segredo);

  const keyring::TBusca busca = keyring::Buscar(kEsquema, Atributos(QStringLiteral("Matriz")));
  EXPECT_TRUE(busca.encontrada);
  EXPECT_EQ(busca.segredo, segredo);
  EXPECT_EQ(busca.problema, QString());
  // Starts at -1 so that the check for 0 below proves Lookup wrote an exit code.
  int rc = -1;
  EXPECT_EQ(Chaveiro().Lookup({QStringLiteral("aplicacao"), QStringLiteral("zorv-regras"), QStringLiteral("conexao"),
                               QStringLiteral("Matriz"), QStringLiteral("servidor"), QStringLiteral("db.local")},
                              &rc),
            segredo);
  EXPECT_EQ(rc, 0);

  // Another value of any attribute is another item.
  for (const keyring::TAtributos& outro :
       {Atributos(QStringLiteral("matriz")), Atributos(QStringLiteral("Matriz"), QStringLiteral("db.remoto"))}) {
    // The match is exact, so "matriz" does not find "Matriz". A miss is an ordinary answer:
    // nothing found, and no problem reported.
    const keyring::TBusca nada = keyring::Buscar(kEsquema, outro);
    EXPECT_FALSE(nada.encontrada);
    EXPECT_EQ(nada.problema, QString());
  }
}

// Four stores leave three items, because the second has the same attributes as the first and takes
// its place. Removing by application and connection alone then matches "Filial" on both servers
// and leaves "Fica".
TEST_F(Keyring, StoringAgainReplacesAndRemovingByPartOfTheAttributesTakesEveryMatch) {
  keyring::Guardar(kEsquema, Atributos(QStringLiteral("Filial")), QStringLiteral("r"), QStringLiteral("primeira"));
  keyring::Guardar(kEsquema, Atributos(QStringLiteral("Filial")), QStringLiteral("r"), QStringLiteral("segunda"));
  keyring::Guardar(kEsquema, Atributos(QStringLiteral("Filial"), QStringLiteral("outro")), QStringLiteral("r"),
                   QStringLiteral("terceira"));
  keyring::Guardar(kEsquema, Atributos(QStringLiteral("Fica")), QStringLiteral("r"), QStringLiteral("quarta"));
  EXPECT_EQ(keyring::Buscar(kEsquema, Atributos(QStringLiteral("Filial"))).segredo, QStringLiteral("segunda"));

  // Filled beforehand so that the empty text expected below shows that Apagar cleared it.
  QString problema = QStringLiteral("não mudou");
  EXPECT_TRUE(keyring::Apagar(kEsquema,
                              {{QStringLiteral("aplicacao"), QStringLiteral("zorv-regras")},
                               {QStringLiteral("conexao"), QStringLiteral("Filial")}},
                              &problema));
  EXPECT_EQ(problema, QString());
  EXPECT_FALSE(keyring::Buscar(kEsquema, Atributos(QStringLiteral("Filial"))).encontrada);
  EXPECT_FALSE(keyring::Buscar(kEsquema, Atributos(QStringLiteral("Filial"), QStringLiteral("outro"))).encontrada);
  EXPECT_EQ(keyring::Buscar(kEsquema, Atributos(QStringLiteral("Fica"))).segredo, QStringLiteral("quarta"));
}

// A listening socket that takes connections and never says a word: a bus that hangs.
class SilentSocket {
 public:
  // There is no accept call: once the socket listens, the kernel completes up to a backlog of
  // connections by itself. A client therefore connects and then waits for a reply that never
  // comes.
  explicit SilentSocket(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The copy stops one byte short of the array, and addr was zeroed, so the path always ends in
    // a null byte.
    std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof addr.sun_path - 1));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
      ADD_FAILURE() << "cannot listen on " << path.toStdString();
  }
  // Closing leaves the socket's file on disk; it goes with the temporary folder the test made.
  ~SilentSocket() { ::close(fd_); }

 private:
  int fd_ = -1;
};

// One way of having no keyring service: how to set it up, and what the reason given must mention.
struct SemServico {
  const char* nome;
  // Sets the process up for the case (inside `pasta`, an empty folder) and answers what must stay
  // alive meanwhile.
  std::function<std::shared_ptr<void>(const QString& pasta)> preparar;
  // Looked for as a substring, both in the reason from ServicoDisponivel and in the message of the
  // error Guardar raises.
  const char* motivo;  // part of the reason told
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SemServico& caso, std::ostream* os) { *os << caso.nome; }

class NoSecretService : public testing::TestWithParam<SemServico> {
 protected:
  // The working keyring is started first, so each case must hide one that really exists.
  void SetUp() override { Chaveiro(); }
};

// A stand-in for dbus-launch on the PATH: D-Bus's autolaunch would run it. It leaves a mark.
std::shared_ptr<void> DbusLaunchFalso(const QString& pasta) {
  // In the script, $0 is its own path, so running it creates dbus-launch.executado in the same
  // folder, the file the test looks for at the end.
  const QString script = pasta + QStringLiteral("/dbus-launch");
  QFile f(script);
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("#!/bin/sh\ntouch \"$0.executado\"\nexit 1\n"));
  f.close();
  // Without the execute bit a PATH search would pass over the script, and the missing mark would
  // prove nothing.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The folder goes in front of the old PATH, so this script is found before an installed
  // dbus-launch.
  return std::make_shared<ScopedVariable>("PATH", (pasta + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
}

// Having no service is a plain miss for a search and a success for a removal; only storing turns
// it into an error.
TEST_P(NoSecretService, AnswersNoneAndStartsNothing) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  // Held to the end of the test. Locals are destroyed in reverse order, so the folder, declared
  // first, outlives the sockets and variables set up in it.
  const std::shared_ptr<void> vivo = GetParam().preparar(pasta.path());
  const std::shared_ptr<void> lancador = DbusLaunchFalso(pasta.path());
  // D-Bus autolaunch gives up early when there is no X display, so one is named here to let a
  // wrong attempt reach the script.
  ScopedVariable display("DISPLAY", ":0");

  QString motivo;
  EXPECT_FALSE(keyring::ServicoDisponivel(&motivo));
  EXPECT_TRUE(motivo.contains(QString::fromUtf8(GetParam().motivo))) << motivo.toStdString();
  const keyring::TBusca busca = keyring::Buscar(kEsquema, Atributos(QStringLiteral("Matriz")));
  EXPECT_FALSE(busca.encontrada);
  EXPECT_EQ(busca.problema, QString());
  const testsupport::Caught erro = testsupport::ErrorOf(
      [] { keyring::Guardar(kEsquema, Atributos(QStringLiteral("Matriz")), QStringLiteral("r"), QStringLiteral("s")); });
  EXPECT_EQ(erro.className, QStringLiteral("EInOutError"));
  EXPECT_TRUE(erro.message.contains(QString::fromUtf8(GetParam().motivo))) << erro.message.toStdString();
  // The error must not reveal the secret. The one-letter secret is searched for in double quotes
  // because a bare s occurs in ordinary words.
  EXPECT_FALSE(erro.message.contains(QLatin1String("\"s\""))) << erro.message.toStdString();
  QString problema;
  EXPECT_TRUE(keyring::Apagar(kEsquema, Atributos(QStringLiteral("Matriz")), &problema));
  EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("dbus-launch.executado"))));
}

// Closes both routes to a bus: the address is empty, and the runtime folder has no socket named
// bus. The returned pointer is typed void but still destroys the pair, and with it both variables.
std::shared_ptr<void> SemBarramento(const QString& pasta) {
  auto a = std::make_shared<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  auto b = std::make_shared<ScopedVariable>("XDG_RUNTIME_DIR", QFile::encodeName(pasta));
  return std::make_shared<std::pair<decltype(a), decltype(b)>>(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOfHavingNone, NoSecretService,
    testing::Values(
        SemServico{"NoSessionBus", SemBarramento, "não há barramento de sessão D-Bus"},
        SemServico{"AnAutolaunchAddress",
                   [](const QString&) -> std::shared_ptr<void> {
                     return std::make_shared<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", QByteArray("autolaunch:"));
                   },
                   "autolaunch"},
        SemServico{"ASocketNobodyListensOn",
                   [](const QString& pasta) -> std::shared_ptr<void> {
                     // Nothing creates this path, so connecting fails at once instead of waiting.
                     return std::make_shared<ScopedVariable>(
                         "DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + pasta + "/bus"));
                   },
                   "não pôde ser alcançado"},
        SemServico{"ABusWithoutASecretService",
                   [](const QString&) -> std::shared_ptr<void> {
                     auto bus = std::make_shared<PrivateKeyring>(PrivateKeyring::TKind::BusOnly);
                     auto v = std::make_shared<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", bus->Address().toUtf8());
                     // Pair members are destroyed last to first, so the variable goes before the
                     // bus it names.
                     return std::make_shared<std::pair<decltype(bus), decltype(v)>>(bus, v);
                   },
                   "nenhum serviço de chaveiro"},
        SemServico{"ABusThatNeverAnswers",
                   [](const QString& pasta) -> std::shared_ptr<void> {
                     auto socket = std::make_shared<SilentSocket>(pasta + QStringLiteral("/mudo"));
                     auto v = std::make_shared<ScopedVariable>(
                         "DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + pasta + "/mudo"));
                     return std::make_shared<std::pair<decltype(socket), decltype(v)>>(socket, v);
                   },
                   "respond"}),
    [](const testing::TestParamInfo<SemServico>& info) { return std::string(info.param.nome); });

// The keyring found beside the others after all of that.
TEST_F(Keyring, TheSessionBusOfTheRuntimeFolderIsFoundWithoutTheVariable) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  // Cuts the path out of the address: "unix:path=/tmp/x/bus,guid=ab" gives "/tmp/x/bus,guid=ab"
  // after the first equals sign, then "/tmp/x/bus" before the comma.
  const QString socket = Chaveiro().Address().section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0);
  ASSERT_TRUE(QFile::link(socket, pasta.filePath(QStringLiteral("bus")))) << socket.toStdString();
  ScopedVariable sem("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  ScopedVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(pasta.path()));
  // The answer names the link inside the runtime folder, not the socket it points to.
  EXPECT_EQ(keyring::EnderecoBarramentoSessao(), QStringLiteral("unix:path=") + pasta.filePath(QStringLiteral("bus")));
}

}  // namespace
