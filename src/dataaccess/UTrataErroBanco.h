#pragma once
// Sorting and recovery of database failures: a lost connection outside a transaction opens the
// database-error dialog and, on retry, reconnects and repeats the operation; a deadlock outside a
// transaction is repeated once after one second; anything else reaches the window as a plain error
// with the database's message. Inside a transaction the statement's error goes on to whoever runs
// the transaction, which recovers as a whole (UUnidadeTrabalho).
#include <QString>
#include <functional>

#include "platform/sysutils/Exception.h"

class QObject;
class QWidget;

namespace driver {
class TSQLConnection;
}

namespace dataaccess {

enum class TRespostaErroConexao { Tentar, FecharSistema };

constexpr int SegundosReconexao = 20;
constexpr int TentativasDeadlock = 2;

// State of the lost-connection recovery, one set for the whole layer.
extern TRespostaErroConexao RespostaErroConexao;
extern bool FalhaPendente;
extern QString MensagemErroConexao;
extern bool ConexaoEmTransacao;

// The failed operation run again with the same arguments (storing its result where it has one).
using TPassoRepetir = std::function<void()>;

// The two tests. An error is read by its mark first: a database error that a back end marked as
// a lost connection (or a lock conflict) is one, whatever its words. Its text is read second, so
// that a text from elsewhere (a message typed into a rule, an error of another layer) is still
// recognised.
bool ErroDeConexao(const sysutils::Exception& erro);
bool ErroDeDeadlock(const sysutils::Exception& erro);
// The text alone: true when the message carries one of the fragments that mean a lost connection.
// Only ASCII letters are folded to upper case.
bool ErroDeConexao(const QString& mensagem);
// The text alone: true when the message contains "deadlock" in any ASCII letter case.
bool ErroDeDeadlock(const QString& mensagem);
// Whether the text of an error that a back end classified is read as well (true). The back ends
// mark every lost connection and lock conflict they raise, so the fragments are needed only for
// texts from elsewhere; tests switch this off to show that the marks alone are enough.
extern bool TextoDeErroClassificado;
// The message, an empty line, then "Erro: <class> (<help context>)".
QString MontaMensagemErro(const sysutils::Exception& erro);

// The dispatch, run inside a catch block of a replaced operation with the error caught there.
// Returns normally when the operation was repeated successfully or the user chose to close the
// system; raises otherwise.
void TrataErroBanco(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                    const TPassoRepetir& passo);
// The dialog and reconnect loop of a lost connection whose detail text is in MensagemErroConexao:
// shows the dialog (none once the end of the system was asked for) until the user closes the
// system or a reconnect and the step succeed. Answers true when they did; false when the system
// is ending (the application was asked to terminate). Another error of the reconnect or the step
// ends it as a plain error with that message.
bool RecuperaConexao(QObject* owner, driver::TSQLConnection* conexao, const TPassoRepetir& passo);
// The user closed the system in the database-error dialog and the end is under way: what fails
// after that is its consequence and ends quietly.
bool FechamentoPedido();
void TrataFalhaConexao(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                       const TPassoRepetir& passo);
void RepeteAposDeadlock(const sysutils::Exception& erro, QObject* owner, driver::TSQLConnection* conexao,
                        const TPassoRepetir& passo);

// Shows the database-error dialog modally (through the ui service) and answers the user's choice;
// once the end of the program was asked for, the answer is to close the system.
TRespostaErroConexao ExibeErroConexao(QWidget* owner, const QString& detalhe);

// Milliseconds waited before a deadlock is repeated (1000); tests may shorten it.
extern int EsperaDeadlockMs;

}  // namespace dataaccess
