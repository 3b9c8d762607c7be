// The import beside another user of the same database: a rule that user holds locked stops the
// whole import with nothing written; once that user has committed, the import shows that user's
// change as what it replaces.
#include <gtest/gtest.h>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/driver/SqlExpr.h"
#include "rules/ImportacaoRegras.h"
#include "support/CaughtError.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"

namespace {

rules::TRegra Regra(const QString& nome, const QString& mensagem) {
  rules::TRegra r;
  r.programa = QStringLiteral("Vendas");
  r.nomeRegra = nome;
  r.comandoSQL = QStringLiteral("Select 1 From Cliente");
  r.mensagemValidacao = mensagem;
  r.acaoValidacao = 2;
  r.flagAtiva = 1;
  r.momentoValidacao = 2;
  r.parametros = {{QStringLiteral("Cliente"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#")}};
  return r;
}

QStringList Linhas(driver::TSQLConnection& conexao, const QString& select) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);
  q.SetSQL(select);
  QStringList out;
  for (q.Open(); !q.Eof(); q.Next()) out << QString::number(q.AsLargeInt(0)) + QLatin1Char('|') + q.AsString(1);
  q.Close();
  return out;
}

TEST(ImportacaoConcorrente, RuleLockedByAnotherUserStopsTheImportAndItsCommittedChangeIsShownReplaced) {
  testsupport::EnsureFirebirdLockFolder();
  testsupport::EmbeddedDatabase banco(
      {QStringLiteral("Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, ComandoSQL, MensagemValidacao, "
                      "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, StatusTransacao, FlagComandoExecucao, "
                      "MomentoValidacao) Values (5, 'Vendas', 'Limite', 'Select 1 From Cliente', 'Antiga', 2, 1, 0, 1, "
                      "0, 2)")});
  // The import's own attachment, whose lock waits end after a second.
  std::unique_ptr<driver::TSQLConnection> importacao = banco.NewConnection();
  importacao->Params() << QStringLiteral("Connection Timeout=1");
  const int espera = dataaccess::EsperaDeadlockMs;
  dataaccess::EsperaDeadlockMs = 10;

  // Another user is changing the rule and has not committed.
  driver::TSQLConnection& outro = banco.Connection();
  outro.StartTransaction();
  driver::TSQLQuery alteracao;
  alteracao.SetSQLConnection(&outro);
  alteracao.SetSQL(QStringLiteral("Update RegraFormulario Set MensagemValidacao = 'Do outro usuário' Where CodRegra = 5"));
  alteracao.ExecSQL();

  const std::vector<rules::TRegra> conjunto = {Regra(QStringLiteral("Limite"), QStringLiteral("Nova")),
                                               Regra(QStringLiteral("Prazo"), QStringLiteral("Nova"))};
  const testsupport::Caught erro = testsupport::ErrorOf([&] { rules::ImportarRegras(nullptr, importacao.get(), conjunto); });
  // The lock wait ran out (a lock conflict, tried again as a deadlock is).
  EXPECT_TRUE(erro.message.contains(QStringLiteral("lock"), Qt::CaseInsensitive)) << erro.message.toStdString();
  outro.Commit();
  EXPECT_EQ(Linhas(*importacao, QStringLiteral("Select CodRegra, MensagemValidacao From RegraFormulario")),
            QStringList{QStringLiteral("5|Do outro usuário")});
  EXPECT_EQ(Linhas(*importacao, QStringLiteral("Select CodRegra, NomeParametro From RegraFormularioParametro")),
            QStringList());

  // Committed: the import replaces it and says what it replaced.
  const rules::TResultadoImportacao r = rules::ImportarRegras(nullptr, importacao.get(), conjunto);
  dataaccess::EsperaDeadlockMs = espera;
  ASSERT_EQ(r.fim, dataaccess::TFimUnidade::Concluida);
  ASSERT_EQ(r.plano.comparacao.diferentes.size(), 1u);
  const std::vector<rules::TDiferenca>& d = r.plano.comparacao.diferentes[0].diferencas;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0], (rules::TDiferenca{QStringLiteral("MensagemValidacao"), QStringLiteral("Nova"),
                                     QStringLiteral("Do outro usuário")}));
  EXPECT_EQ(Linhas(*importacao, QStringLiteral("Select CodRegra, MensagemValidacao From RegraFormulario Order By 1")),
            (QStringList{QStringLiteral("5|Nova"), QStringLiteral("6|Nova")}));
}

}  // namespace
