// The transaction scope of a unit of work on a real connection through the relay: committed when
// asked, rolled back when left otherwise; an attachment that died under it is closed without an
// error, so that the next use reconnects.
#include <gtest/gtest.h>

#include <stdexcept>

#include "RelayedSlot.h"
#include "dataaccess/UUnidadeTrabalho.h"
#include "support/CaughtError.h"

namespace {

struct Saida {
  const char* nome;
  bool confirmar;  // Confirmar() before the scope ends
  bool lancar;     // the scope is left by an exception
  bool cortar;     // the link is cut before the scope ends
  bool abandonar;  // Abandonar(): the caller met the lost connection
  bool gravada;
  bool conectada;  // the connection afterwards
};
void PrintTo(const Saida& s, std::ostream* os) { *os << s.nome; }

class EscopoDeTransacao : public testing::TestWithParam<Saida> {
 protected:
  testsupport::RelayedSlot slot_;
};

TEST_P(EscopoDeTransacao, TerminaComoPedido) {
  const Saida& s = GetParam();
  driver::TSQLConnection& conexao = slot_.Connection();
  // A closed connection is opened by the scope.
  conexao.Close();
  const testsupport::Caught erro = testsupport::ErrorOf([&] {
    try {
      dataaccess::TTransacao transacao(&conexao);
      EXPECT_TRUE(conexao.InTransaction());
      driver::TSQLQuery q;
      q.SetSQLConnection(&conexao);
      q.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (1, 'escopo')"));
      q.ExecSQL();
      if (s.cortar) slot_.Relay().Cut();
      if (s.confirmar) transacao.Confirmar();
      if (s.abandonar) transacao.Abandonar();
      if (s.lancar) throw std::runtime_error("saída por exceção");
    } catch (const std::runtime_error&) {
    }
  });
  EXPECT_EQ(erro.className, QString()) << erro.message.toStdString();
  EXPECT_FALSE(conexao.InTransaction());
  if (!s.cortar || s.abandonar) {
    // (A rollback on a cut link is taken as done by the client, which keeps the dead attachment:
    // the next statement meets it and recovers.)
    EXPECT_EQ(conexao.Connected(), s.conectada);
  }
  slot_.Relay().Restore();
  EXPECT_EQ(slot_.Integer(QStringLiteral("select count(*) from RegraFormulario")), s.gravada ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Saidas, EscopoDeTransacao,
    testing::Values(Saida{"confirmada", true, false, false, false, true, true},
                    Saida{"deixada_sem_confirmar", false, false, false, false, false, true},
                    Saida{"deixada_por_excecao", false, true, false, false, false, true},
                    Saida{"conexao_morta_deixada_por_excecao", false, true, true, false, false, false},
                    Saida{"conexao_morta_abandonada", false, false, true, true, false, false}),
    [](const testing::TestParamInfo<Saida>& info) { return std::string(info.param.nome); });

// The read-only scope of a check: the server refuses a write in it, reads go through, and it ends
// in a rollback whether or not its work went through.
TEST(EscopoSomenteLeitura, RecusaEscritasEDesfazAoConfirmar) {
  testsupport::RelayedSlot slot;
  driver::TSQLConnection& conexao = slot.Connection();
  driver::TTransactionOptions opcoes;
  opcoes.access = driver::TTransactionAccess::taReadOnly;
  dataaccess::TTransacao transacao(&conexao, opcoes);
  EXPECT_TRUE(transacao.SomenteLeitura());
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);
  q.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (1, 'escopo')"));
  const testsupport::Caught escrita = testsupport::ErrorOf([&] { q.ExecSQL(); });
  EXPECT_EQ(escrita.className, QStringLiteral("EDatabaseError"));
  EXPECT_TRUE(escrita.message.contains(QStringLiteral("read-only"), Qt::CaseInsensitive)) << escrita.message.toStdString();
  q.SetSQL(QStringLiteral("select count(*) from RegraFormulario"));
  EXPECT_EQ(testsupport::ErrorOf([&] { q.Open(); }).className, QString());
  q.Close();
  transacao.Confirmar();
  EXPECT_FALSE(transacao.Ativa());
  EXPECT_FALSE(conexao.InTransaction());
  EXPECT_TRUE(conexao.Connected());
  EXPECT_EQ(slot.Integer(QStringLiteral("select count(*) from RegraFormulario")), 0);
}

}  // namespace
