#include "support/BancoVerificacao.h"

#include "support/EditorStartup.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/SqlScript.h"
#include "support/SqliteOdbcDatabase.h"

namespace testsupport {

std::string NomeBackend(Backend backend) {
  return backend == Backend::FirebirdEmbutido ? "FirebirdEmbutido" : "OdbcSqlite";
}

QStringList BancoVerificacao::Conteudo() {
  QStringList s = SplitSqlScript(ReadSourceFile(QStringLiteral("db/firebird/demo-data.sql")));
  s << QStringLiteral(
           "Create Table Pedido (CodPedido Integer Not Null, Cliente Integer, Emissao Date, Total Numeric(15,2), "
           "Observacao Varchar(100))")
    << QStringLiteral("Insert Into Pedido (CodPedido, Cliente, Emissao, Total, Observacao) Values (1, 7, '2024-03-01', 10.5, 'a')")
    << QStringLiteral("Insert Into Cliente (CodCliente, Empresa, Nome, TipoPessoa) Values (7, 1, 'Ana', 'F')")
    << QStringLiteral("Insert Into LogPedido (CodPedido, Usuario) Values (1, 'ana')")
    << QStringLiteral("Insert Into LogPedido (CodPedido, Usuario) Values (2, 'bia')");
  return s;
}

BancoVerificacao::BancoVerificacao(Backend backend) : backend_(backend) {
  if (backend == Backend::FirebirdEmbutido) {
    EnsureFirebirdLockFolder();
    firebird_ = std::make_unique<EmbeddedDatabase>(Conteudo());
    arquivo_ = firebird_->Path();
    conexao_ = &firebird_->Connection();
    return;
  }
  sqlite_ = std::make_unique<SqliteOdbcDatabase>(Conteudo());
  arquivo_ = sqlite_->Path();
  conexao_ = &sqlite_->Connection();
}

BancoVerificacao::~BancoVerificacao() = default;

int BancoVerificacao::Exec(const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(conexao_);
  q.SetSQL(sql);
  return q.ExecSQL();
}

void BancoVerificacao::Fechar() { conexao_->Close(); }

QStringList BancoVerificacao::Linhas(const QString& select) { return Rows(*conexao_, select); }

}  // namespace testsupport
