#include "support/BancoVerificacao.h"

#include <stdexcept>

#include "support/EditorStartup.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/SqlScript.h"

namespace testsupport {

const QString kDriverSqlite = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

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
  if (!pasta_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  arquivo_ = pasta_.filePath(QStringLiteral("regras.db"));
  proprio_ = std::make_unique<driver::TSQLConnection>();
  driver::TSQLConnection& c = *proprio_;
  c.SetDriverName(QStringLiteral("SQLServer"));
  c.SetLoginPrompt(false);
  c.Params() = QStringList{QStringLiteral("User_Name=sa"), QStringLiteral("DriverName=SQLServer"),
                           QStringLiteral("HostName="), QStringLiteral("DataBase=") + arquivo_,
                           QStringLiteral("Connection Timeout=15"), QStringLiteral("ODBC Driver=") + kDriverSqlite};
  c.Open();
  conexao_ = proprio_.get();
  const QStringList schema =
      SplitSqlScript(ReadSourceFile(QStringLiteral("db/firebird/schema.sql")));
  for (const QString& s : schema + Conteudo()) Exec(s);
}

BancoVerificacao::~BancoVerificacao() {
  proprio_.reset();
  firebird_.reset();
}

int BancoVerificacao::Exec(const QString& sql) {
  driver::TSQLQuery q;
  q.SetSQLConnection(conexao_);
  q.SetSQL(sql);
  return q.ExecSQL();
}

void BancoVerificacao::Fechar() { conexao_->Close(); }

QStringList BancoVerificacao::Linhas(const QString& select) { return Rows(*conexao_, select); }

}  // namespace testsupport
