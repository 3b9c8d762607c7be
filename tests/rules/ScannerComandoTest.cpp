// The reading of a rule's command: the :Nome references outside literals and comments, fixed
// fields, statements and their first words, and the text prepared on the server.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/driver/SqlExpr.h"
#include "rules/ScannerComando.h"

namespace {

using rules::AnalisarComando;
using rules::TComandoAnalisado;

struct CasoScanner {
  const char* nome;
  const char* comando;
  // References as written ("Nome" or "@Campo"), in order.
  QStringList referencias;
  int instrucoes;
  const char* primeiraPalavra;
};

void PrintTo(const CasoScanner& c, std::ostream* os) { *os << c.nome; }

class Scanner : public testing::TestWithParam<CasoScanner> {};

TEST_P(Scanner, FindsReferencesAndStatements) {
  const CasoScanner& c = GetParam();
  const QString comando = QString::fromUtf8(c.comando);
  const TComandoAnalisado a = AnalisarComando(comando);
  QStringList achadas;
  for (const auto& r : a.referencias) {
    achadas << (r.campoFixo ? QStringLiteral("@") : QString()) + r.nome;
    // The reference is where it says it is.
    EXPECT_EQ(comando.mid(r.posicao, r.tamanho), QStringLiteral(":") + achadas.back());
  }
  EXPECT_EQ(achadas, c.referencias);
  EXPECT_EQ(a.instrucoes, c.instrucoes);
  EXPECT_EQ(a.primeiraPalavra, QString::fromUtf8(c.primeiraPalavra));

  // The prepared text keeps every position; the driver finds no name left in it, and exactly the
  // same references as the scanner in the command.
  ASSERT_EQ(a.textoPosicional.size(), comando.size());
  EXPECT_TRUE(driver::FindParams(a.textoPosicional).empty());
  const auto doDriver = driver::FindParams(comando);
  ASSERT_EQ(doDriver.size(), a.referencias.size());
  for (size_t i = 0; i < doDriver.size(); ++i) EXPECT_EQ(doDriver[i].position, a.referencias[i].posicao);
}

const CasoScanner kCasos[] = {
    {"Simples", "Select 1 From Cliente Where CodCliente = :CodCliente", {"CodCliente"}, 1, "SELECT"},
    {"CampoFixo", "Select Limite From Cliente Where Empresa = :@Empresa and Cod = :Cod", {"@Empresa", "Cod"}, 1,
     "SELECT"},
    {"RepetidoConta", "Select :A, :a, :A From T", {"A", "a", "A"}, 1, "SELECT"},
    {"LiteralComDoisPontos", "Select '12:30', 'x '':y' From T Where H = :Hora", {"Hora"}, 1, "SELECT"},
    {"IdentificadorEntreAspas", "Select \"a:b\" From T Where X = :X", {"X"}, 1, "SELECT"},
    {"ComentarioDeLinha", "Select 1 -- :Nao; e mais\nFrom T Where X = :Sim", {"Sim"}, 1, "SELECT"},
    {"ComentarioDeBloco", "/* :Nao; */ Update T Set A = :A /* ; :Nem */", {"A"}, 1, "UPDATE"},
    {"DoisPontosDuplos", "Select a::int, ::b From T Where X = :X", {"X"}, 1, "SELECT"},
    {"DoisPontosSozinhos", "Select ': ' , x : y From T", {}, 1, "SELECT"},
    {"NomeComCifraoEArroba", "Select 1 From T Where a = :a$b and c = :c@d", {"a$b", "c@d"}, 1, "SELECT"},
    {"Acentos", "Select 1 From T Where Ação = :Ação", {"Ação"}, 1, "SELECT"},
    {"PontoEVirgulaFinal", "Delete From T Where X = :X;  -- fim", {"X"}, 1, "DELETE"},
    {"DuasInstrucoes", "Delete From T; Delete From U Where X = :X", {"X"}, 2, "DELETE"},
    {"PontoEVirgulaNoLiteral", "Select ';' From T Where X = ':Y;'", {}, 1, "SELECT"},
    {"ExecuteBlock", "execute block as begin delete from t where x = 1; delete from u; end", {}, 1, "EXECUTE"},
    {"LiteralAberto", "Select 'sem fim :X", {}, 1, "SELECT"},
    {"ComentarioAberto", "Select 1 /* :X", {}, 1, "SELECT"},
    {"SoComentario", "-- nada\n/* nada */", {}, 0, ""},
    {"ComecaPorParenteses", "(Select :A From T)", {"A"}, 1, ""},
    {"Estrutura", "  create table X (a int)", {}, 1, "CREATE"},
};

INSTANTIATE_TEST_SUITE_P(Comandos, Scanner, testing::ValuesIn(kCasos),
                         [](const testing::TestParamInfo<CasoScanner>& i) { return std::string(i.param.nome); });

TEST(ScannerTextoPosicional, KeepsPositionsForTheServersMessages) {
  const TComandoAnalisado a = AnalisarComando(QStringLiteral("Select X From T\nWhere A = :Cod and B = :@Empresa"));
  EXPECT_EQ(a.textoPosicional, QStringLiteral("Select X From T\nWhere A = ?    and B = ?        "));
}

TEST(ScannerEstrutura, KnowsStatementsThatChangeTheStructure) {
  for (const char* sim : {"Create Table X (A int)", "alter table X add B int", "DROP TABLE X", "recreate view V as select 1 from rdb$database",
                          "truncate table X", "grant select on X to public", "revoke all on X from u",
                          "comment on table X is 'a'", "set generator G to 1", "SET STATISTICS INDEX I"})
    EXPECT_TRUE(rules::AlteraEstrutura(AnalisarComando(QString::fromUtf8(sim)))) << sim;
  for (const char* nao : {"Select 1 From Creates", "Delete From Drop_Log", "set transaction", "comment", "update T set Create = 1",
                          "-- create table\nselect 1 from T"})
    EXPECT_FALSE(rules::AlteraEstrutura(AnalisarComando(QString::fromUtf8(nao)))) << nao;
}

TEST(ScannerLinhaColuna, CountsLinesAndColumnsBothWays) {
  const QString t = QStringLiteral("ab\r\ncd\nef\rgh");
  struct {
    int posicao, linha, coluna;
  } casos[] = {{0, 1, 1}, {1, 1, 2}, {4, 2, 1}, {5, 2, 2}, {7, 3, 1}, {10, 4, 1}, {11, 4, 2}};
  for (const auto& c : casos) {
    const rules::TLinhaColuna lc = rules::LinhaColuna(t, c.posicao);
    EXPECT_EQ(lc.linha, c.linha) << c.posicao;
    EXPECT_EQ(lc.coluna, c.coluna) << c.posicao;
    EXPECT_EQ(rules::PosicaoDe(t, c.linha, c.coluna), c.posicao) << c.posicao;
  }
  // Beyond the end of a line or of the text: the nearest place.
  EXPECT_EQ(rules::PosicaoDe(t, 1, 50), 2);
  EXPECT_EQ(rules::PosicaoDe(t, 9, 9), t.size());
}

}  // namespace
