#pragma once
// The desktop keyring: the Secret Service of the session D-Bus (GNOME Keyring, KeePassXC, KDE's
// wallet), reached through libsecret, which is loaded on first use. Every call is bounded in time
// and starts nothing: without a session bus (DBUS_SESSION_BUS_ADDRESS unset and no
// $XDG_RUNTIME_DIR/bus; an "autolaunch:" address counts as none, since D-Bus would start a bus for
// it), or without a Secret Service running on the bus, the keyring answers "none" at once; a bus
// or service that does not answer is given up after a few seconds. While a call waits on the
// window toolkit's thread, windows keep being drawn; user input waits for the answer.
#include <QList>
#include <QPair>
#include <QString>

namespace keyring {

// A stored secret is found by its attributes (names and texts) and the name of its schema.
using TAtributos = QList<QPair<QString, QString>>;

// How long the check for a running Secret Service may take.
inline constexpr int kLimiteVerificacaoMs = 3000;
// How long a lookup, store or removal may take: a locked keyring asks the user for its password.
inline constexpr int kLimiteOperacaoMs = 120000;

// The session bus address this process may use without starting anything, or empty: see above.
QString EnderecoBarramentoSessao();

// Whether a Secret Service is running on the session bus now; when not, `motivo` says why.
bool ServicoDisponivel(QString* motivo = nullptr);

struct TBusca {
  bool encontrada = false;
  QString segredo;
  // Why the keyring could not be asked, or why the Secret Service failed; empty when it answered
  // (with or without a secret).
  QString problema;
};

// The secret stored under exactly these attributes. Nothing found and no problem: the keyring has
// none, or no Secret Service runs.
TBusca Buscar(const QString& esquema, const TAtributos& atributos);

// Stores the secret, replacing one stored under the same attributes. Raises
// sysutils::EInOutError with the reason when no Secret Service runs or it refuses.
void Guardar(const QString& esquema, const TAtributos& atributos, const QString& rotulo, const QString& segredo);

// Removes every secret of the schema whose attributes include these. True when they are gone or
// none was stored, and when no Secret Service runs (nothing can be stored there then); false, with
// `problema`, when the Secret Service failed.
bool Apagar(const QString& esquema, const TAtributos& atributos, QString* problema);

}  // namespace keyring
