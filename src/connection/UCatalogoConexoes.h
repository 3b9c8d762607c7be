#pragma once
// Writing the connection catalogue: a connection added, changed or removed by the connection
// windows (or the catalogue tool). The Jet file is read as it is now, under the writers' lock,
// changed in memory and written again whole, atomically: another program reading it sees the old
// file or the new one, and a program killed meanwhile leaves one of the two. Tables, columns and
// values the windows do not show are written back as they were.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/catalog/CsvTable.h"

namespace catalog {
class TADOQuery;
}

namespace connection {

inline const QString kTabelaConexoes = QStringLiteral("Conexoes");
inline const QString kArquivoCatalogo = QStringLiteral("Zorv2003.mdb");

// The columns of table Conexoes as a new catalogue has them: TipoServidor and the flags Integer,
// Porta Long Integer (ports pass 32767); FlagSenhasCriptografadas may be left out of a CSV.
std::vector<catalog::TCsvColumn> ColunasConexoes();

// The names of the catalogue that `query` points at, in the order the chooser lists them.
QStringList ListarNomesConexoes(catalog::TADOQuery& query);

// Where a catalogue made by the program goes: the user's configuration folder.
QString CaminhoCatalogoNovo();
// Creates the user's configuration folder (and its parent) for the user alone (0700) when missing;
// answers it. Raises EInOutError with the reason.
QString CriarPastaConfiguracaoUsuario();

// One connection as the connection windows show and write it.
struct TConexaoCatalogo {
  QString NomeConexao;
  int TipoServidor = 1;
  QString ServerName;  // with the port: Firebird "host/port", SQL Server "host,port"
  QString DataBase;
  QString UserName;
  QString Password;              // as the catalogue keeps it
  bool SenhaCodificada = false;  // FlagSenhasCriptografadas = 1: Password is in the stored form
  bool operator==(const TConexaoCatalogo&) const = default;
};

// The first row called `nome` (compared as the catalogue query compares), or none. Raises the
// catalogue's read errors.
std::optional<TConexaoCatalogo> LerConexao(const QString& arquivo, const QString& nome);

// The server name as the driver takes it, from the server and the port typed apart (an empty port
// leaves the server's default), and back.
QString JuntarServidorPorta(int tipoServidor, const QString& servidor, const QString& porta);
void SepararServidorPorta(int tipoServidor, const QString& serverName, QString* servidor, QString* porta);

// A change: `antes` is the row as the window read it (none for a new connection), `depois` the
// row to write (none removes the row).
struct TMudancaConexao {
  std::optional<TConexaoCatalogo> antes;
  std::optional<TConexaoCatalogo> depois;
};

enum class TResultadoGravacao {
  Gravada,
  NomeDuplicado,     // another row already has the name of `depois`
  AlteradaPorOutro,  // the row of `antes` is no longer in the catalogue as it was read
};

// Reads the catalogue `origem` (none yet when the file does not exist: a new catalogue with the
// columns above), applies the change and writes the result to `destino` (the same file, or a copy
// elsewhere). A new file is for the user alone (0600); a file replaced keeps its permissions. A
// FlagSenhasCriptografadas column is added when a stored-form password needs it. Raises
// EInOutError or EDatabaseError, naming the file, when it cannot be read or written.
TResultadoGravacao GravarMudanca(const QString& origem, const QString& destino, const TMudancaConexao& mudanca);

// Whether this user may replace the catalogue: its folder must take a new file, and the file
// itself must not be read-only. When not, `motivo` says why.
bool PodeGravarCatalogo(const QString& arquivo, QString* motivo);

}  // namespace connection
