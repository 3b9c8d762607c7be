#pragma once
// The password of a connection in the desktop keyring. The item is found by attributes that name
// the tool, the connection, its server, database and user, so that a secret never serves another
// connection, nor this one once it points elsewhere. A catalogue row with an empty password takes
// the keyring's secret at start-up.
#include <QString>

#include "connection/UCatalogoConexoes.h"
#include "platform/keyring/Keyring.h"

namespace connection {

// The schema of the items (the keyring keeps it as the attribute xdg:schema).
inline const QString kEsquemaSenha = QStringLiteral("br.com.zorv.regras.Conexao");
// The value of the attribute "aplicacao" of every item of the tool.
inline const QString kAplicacaoSenha = QStringLiteral("zorv-regras");

// aplicacao, conexao, servidor, banco, usuario.
keyring::TAtributos AtributosSenha(const TConexaoCatalogo& conexao);

// The keyring's password of the connection. A keyring that fails is told in the log (never the
// secret); the answer is then "none", as without a keyring.
keyring::TBusca BuscarSenhaConexao(const TConexaoCatalogo& conexao);
// Raises EInOutError with the reason.
void GuardarSenhaConexao(const TConexaoCatalogo& conexao, const QString& senha);
// Every secret of the tool for the connection called `nome`, whatever its server, database and
// user. False, with `problema`, when the keyring failed.
bool ApagarSenhasConexao(const QString& nome, QString* problema);
// The secret of exactly this connection.
bool ApagarSenhaConexao(const TConexaoCatalogo& conexao, QString* problema);

}  // namespace connection
