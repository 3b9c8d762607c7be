// The check of a rule's command on both back ends that run here: rules built to fail in each way
// and rules that are right (the demo rules among them), what a check leaves in the database, the
// positions of the server's errors, and the reading of stored rules for a whole database.
#include <gtest/gtest.h>

#include <QFile>
#include <optional>

#include "support/BancoVerificacao.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/VerificaRegra.h"
#include "rules/VerificacaoBanco.h"
#include "support/CaughtError.h"

namespace verificacaotest {
namespace {

using testsupport::Backend;
using testsupport::BancoVerificacao;
using testsupport::NomeBackend;
using rules::TAchado;
using rules::TParametroRegra;
using rules::TRegraVerificada;
using rules::TSeveridade;
using rules::TTipoAchado;

QString NomeTipo(TTipoAchado t) {
  switch (t) {
    case TTipoAchado::ComandoVazio: return QStringLiteral("ComandoVazio");
    case TTipoAchado::VariasInstrucoes: return QStringLiteral("VariasInstrucoes");
    case TTipoAchado::AlteraEstrutura: return QStringLiteral("AlteraEstrutura");
    case TTipoAchado::ErroServidor: return QStringLiteral("ErroServidor");
    case TTipoAchado::ParametroNaoDeclarado: return QStringLiteral("ParametroNaoDeclarado");
    case TTipoAchado::CampoFixoDesconhecido: return QStringLiteral("CampoFixoDesconhecido");
    case TTipoAchado::ParametroSemUso: return QStringLiteral("ParametroSemUso");
    case TTipoAchado::ParametroSemTipo: return QStringLiteral("ParametroSemTipo");
    case TTipoAchado::RetornoSemColuna: return QStringLiteral("RetornoSemColuna");
    case TTipoAchado::SemColunas: return QStringLiteral("SemColunas");
    case TTipoAchado::ColunasSemRetorno: return QStringLiteral("ColunasSemRetorno");
    case TTipoAchado::TipoIncompativel: return QStringLiteral("TipoIncompativel");
    case TTipoAchado::DadosIlegiveis: return QStringLiteral("DadosIlegiveis");
    case TTipoAchado::ControlaTransacao: return QStringLiteral("ControlaTransacao");
    case TTipoAchado::SqlDinamico: return QStringLiteral("SqlDinamico");
  }
  return QStringLiteral("?");
}

// A finding as "Tipo(parametro) erro|aviso".
QStringList Resumo(const std::vector<TAchado>& achados) {
  QStringList out;
  for (const TAchado& a : achados)
    out << NomeTipo(a.tipo) + (a.parametro.isEmpty() ? QString() : QStringLiteral("(%1)").arg(a.parametro)) +
               QLatin1Char(' ') + rules::TextoSeveridade(a.severidade);
  return out;
}

TParametroRegra P(const char* nome, int tipo, bool retorna = false) {
  const QStringList tipos = {QString(), QStringLiteral("1 - String"), QStringLiteral("2 - Integer"),
                             QStringLiteral("3 - Float"), QStringLiteral("4 - DateTime")};
  return {QString::fromUtf8(nome), tipos[tipo], QString(), retorna};
}

struct Caso {
  const char* nome;
  const char* comando;
  bool semRetorno;
  std::vector<TParametroRegra> parametros;
  QStringList esperado;
  // Where the ODBC path through SQLite finds something else, and why.
  std::optional<QStringList> esperadoSqlite = std::nullopt;
};

const Caso kCasos[] = {
    // Rules that are right.
    {"DemoCpf",
     "Select 1 From Cliente Where CodCliente = :CodCliente and TipoPessoa = 'F' and CPF is null",
     false,
     {P("CodCliente", 2)},
     {}},
    {"DemoLimite",
     "Select Limite From Cliente Where CodCliente = :CodCliente and Empresa = :@Empresa",
     false,
     {P("CodCliente", 2), P("Limite", 3, true)},
     {}},
    {"DemoLog", "Insert Into LogPedido (CodPedido, Usuario) Values (:CodPedido, :@Usuario)", true, {P("CodPedido", 2)}, {}},
    {"LiteraisEComentarios",
     "Select Nome From Cliente -- filtra :Outro e mais\nWhere Nome <> 'a:b' and Nome <> ':Nome;' /* :Mais */\n"
     "  and CodCliente = :Cod",
     false,
     {P("Cod", 2)},
     {}},
    {"PontoEVirgulaEmComentario", "Select Nome From Cliente /* a; b */ Where CodCliente = :Cod -- c; d", false,
     {P("Cod", 2)}, {},
     // The SQLite ODBC driver counts a ";" inside a comment as the end of a statement.
     QStringList{QStringLiteral("ErroServidor erro")}},
    {"RetornoComOutraCaixa", "Select Nome as nome From Cliente Where CodCliente = :cod", false,
     {P("Cod", 2), P("Nome", 1, true)}, {}},
    {"TiposQueCasam",
     "Select 1 From Pedido Where Emissao >= :Inicio and Total > :Valor and Observacao = :Obs and Cliente = :Cliente",
     false,
     {P("Inicio", 4), P("Valor", 3), P("Obs", 1), P("Cliente", 2)},
     {}},
    {"ParametroRepetido", "Select 1 From Pedido Where Cliente = :C or CodPedido = :C", false, {P("C", 2)}, {}},
    {"DeleteSemRetorno", "Delete From LogPedido Where CodPedido = :CodPedido", true, {P("CodPedido", 2)}, {}},
    {"SoRetornoNaoUsado", "Select Limite From Cliente", false, {P("Limite", 3, true)}, {}},
    // Quoting of one server only: each reads its own and takes the other's for what it is there.
    {"LiteralQDoFirebird", "Select 1 From Cliente Where Nome <> q'{it's :x}' and CodCliente = :CodCliente", false,
     {P("CodCliente", 2)}, {},
     // On SQL Server q' is a name and a string: :x is outside it, and the quote after "}" opens a
     // string to the end.
     QStringList{QStringLiteral("ParametroNaoDeclarado(x) erro"), QStringLiteral("ParametroSemUso(CodCliente) aviso"),
                 QStringLiteral("ErroServidor erro")}},
    {"NomeEntreColchetesDoSqlServer", "Select Nome as [Nome:Completo] From Cliente Where CodCliente = :Cod", false,
     {P("Cod", 2)},
     // On Firebird "[" is no quote.
     {"ParametroNaoDeclarado(Completo) erro", "ErroServidor erro"}, QStringList{}},
    // Rules built to fail.
    {"TabelaInexistente", "Select 1 From NaoExiste Where X = :X", false, {P("X", 2)}, {"ErroServidor erro"}},
    {"Sintaxe", "Selec 1 From Cliente", false, {}, {"ErroServidor erro"},
     // The SQLite ODBC driver compiles only queries when it prepares; the rest waits for the run.
     QStringList{QStringLiteral("SemColunas erro")}},
    {"AtualizaTabelaInexistente", "Update NaoExiste Set A = 1", true, {}, {"ErroServidor erro"}, QStringList{}},
    {"ParametroNaoDeclarado", "Select 1 From Cliente Where CodCliente = :Cliente", false, {},
     {"ParametroNaoDeclarado(Cliente) erro"}},
    {"CampoFixoSemArroba", "Select 1 From Cliente Where Empresa = :Empresa", false, {},
     {"ParametroNaoDeclarado(Empresa) erro"}},
    {"CampoFixoDesconhecido", "Select 1 From Cliente Where Empresa = :@Filial", false, {},
     {"CampoFixoDesconhecido(Filial) erro"}},
    {"ParametroSemUso", "Select 1 From Cliente", false, {P("Sobra", 2)}, {"ParametroSemUso(Sobra) aviso"}},
    {"RetornoSemColuna", "Select Nome From Cliente Where CodCliente = :Cod", false, {P("Cod", 2), P("Limite", 3, true)},
     {"RetornoSemColuna(Limite) erro"}},
    {"SemColunas", "Update Cliente Set Nome = :Nome Where CodCliente = :Cod", false, {P("Nome", 1), P("Cod", 2)},
     {"SemColunas erro"}},
    {"ColunasSemRetorno", "Select 1 From Cliente", true, {}, {"ColunasSemRetorno aviso"}},
    {"DataComparadaComTexto", "Select 1 From Cliente Where Nome = :Data", false, {P("Data", 4)},
     {"TipoIncompativel(Data) erro"},
     QStringList{}},  // SQLite gives its parameters no type
    {"InteiroComparadoComData", "Select 1 From Pedido Where Emissao = :Dia", false, {P("Dia", 2)},
     {"TipoIncompativel(Dia) erro"},
     QStringList{}},
    {"FracaoEmInteiro", "Select 1 From Pedido Where CodPedido = :V", false, {P("V", 3)}, {"TipoIncompativel(V) aviso"},
     QStringList{}},
    {"SemTipo", "Select 1 From Cliente Where CodCliente = :Cod", false, {P("Cod", 0)}, {"ParametroSemTipo(Cod) aviso"}},
    {"DuasInstrucoes", "Delete From LogPedido; Delete From Pedido", true, {}, {"VariasInstrucoes erro"}},
    // SQL Server needs no ";" between statements; Firebird refuses the text itself.
    {"DuasInstrucoesSemPontoEVirgula", "Update LogPedido Set Usuario = 'x' Delete From Pedido", true, {},
     {"ErroServidor erro"}, QStringList{QStringLiteral("VariasInstrucoes erro")}},
    {"Commit", "Commit", true, {}, {"ControlaTransacao erro"}},
    {"TransacaoNoLote", "Begin Tran Update LogPedido Set Usuario = :@Usuario Commit", true, {},
     {"ErroServidor erro"},  // no such statement on Firebird
     QStringList{QStringLiteral("ControlaTransacao erro"), QStringLiteral("VariasInstrucoes erro")}},
    {"SqlDinamico", "execute block as begin execute statement 'delete from LogPedido'; end", true, {},
     {"SqlDinamico aviso"},
     // On SQL Server: the procedure "block" run, then a BEGIN ... END.
     QStringList{QStringLiteral("VariasInstrucoes erro")}},
    {"Estrutura", "Drop Table LogPedido", true, {}, {"AlteraEstrutura erro"}},
    {"Vazio", "  \n ", false, {}, {"ComandoVazio erro"}},
    {"VariosAoMesmoTempo", "Select Nome From NaoExiste Where A = :A and B = :@Filial", true, {P("Sobra", 1)},
     {"ParametroNaoDeclarado(A) erro", "CampoFixoDesconhecido(Filial) erro", "ParametroSemUso(Sobra) aviso",
      "ErroServidor erro"}},
};

using Linha = std::tuple<Backend, Caso>;

class VerificaRegra : public testing::TestWithParam<Linha> {};

TEST_P(VerificaRegra, FindsWhatTheRuleHolds) {
  const auto& [backend, caso] = GetParam();
  BancoVerificacao banco(backend);
  TRegraVerificada regra;
  regra.comandoSQL = QString::fromUtf8(caso.comando);
  regra.comandoExecucao = caso.semRetorno;
  regra.parametros = caso.parametros;
  rules::TDescritorConexao descritor(banco.Conexao());
  const std::vector<TAchado> achados = rules::VerificarRegra(regra, descritor);
  const QStringList esperado =
      backend == Backend::OdbcSqlite && caso.esperadoSqlite ? *caso.esperadoSqlite : caso.esperado;
  QStringList textos;
  for (const TAchado& a : achados) textos << a.texto;
  EXPECT_EQ(Resumo(achados), esperado) << textos.join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Regras, VerificaRegra,
                         testing::Combine(testing::Values(Backend::FirebirdEmbutido, Backend::OdbcSqlite),
                                          testing::ValuesIn(kCasos)),
                         [](const testing::TestParamInfo<Linha>& i) {
                           return NomeBackend(std::get<0>(i.param)) + "_" + std::get<1>(i.param).nome;
                         });

class VerificaBanco : public testing::TestWithParam<Backend> {};

// A check prepares commands that would change data or structure, and none of them runs: the
// rows and the table are there afterwards.
TEST_P(VerificaBanco, NothingIsExecuted) {
  BancoVerificacao banco(GetParam());
  const QStringList antes = banco.Linhas(QStringLiteral("Select CodPedido, Usuario From LogPedido Order By CodPedido"));
  ASSERT_EQ(antes.size(), 2);
  rules::TDescritorConexao descritor(banco.Conexao());
  for (const char* comando : {"Delete From LogPedido", "delete from LogPedido where CodPedido = :Cod",
                              "Update LogPedido Set Usuario = 'x'", "Insert Into LogPedido (CodPedido) Values (9)",
                              "Drop Table LogPedido", "Delete From LogPedido; Drop Table LogPedido"}) {
    TRegraVerificada regra;
    regra.comandoSQL = QString::fromUtf8(comando);
    regra.comandoExecucao = true;
    regra.parametros = {P("Cod", 2)};
    rules::VerificarRegra(regra, descritor);
  }
  EXPECT_EQ(banco.Linhas(QStringLiteral("Select CodPedido, Usuario From LogPedido Order By CodPedido")), antes);
}

// The whole database and one rule (the editor's) are checked in a read-only transaction of the
// connection that is gone when the check ends: a write made in it while the check runs is
// refused by Firebird, and undone on the SQLite ODBC path, whose driver takes the mode as a hint.
TEST_P(VerificaBanco, ChecksRunInAReadOnlyTransactionThatIsRolledBack) {
  BancoVerificacao banco(GetParam());
  const QString pedidos = QStringLiteral("Select CodPedido, Usuario From LogPedido Order By CodPedido");
  const QStringList antes = banco.Linhas(pedidos);
  QStringList recusas;
  auto escrever = [&] {
    EXPECT_TRUE(banco.Conexao().InTransaction());
    const testsupport::Caught erro = testsupport::ErrorOf([&] { banco.Exec(QStringLiteral("Delete From LogPedido")); });
    if (!erro.message.isEmpty()) recusas << erro.message;
  };
  const rules::TResumoVerificacao resumo =
      rules::VerificarBanco(banco.Conexao(), QString(), [&](const TRegraVerificada&, const std::vector<TAchado>&, int, int) {
        escrever();
      });
  EXPECT_EQ(resumo.regras, 3);
  EXPECT_EQ(resumo.erros, 0);
  EXPECT_FALSE(banco.Conexao().InTransaction());
  EXPECT_EQ(banco.Linhas(pedidos), antes);

  // The editor's check of one rule goes through the same transaction.
  TRegraVerificada regra;
  regra.comandoSQL = QStringLiteral("Delete From LogPedido Where CodPedido = :Cod");
  regra.comandoExecucao = true;
  regra.parametros = {P("Cod", 2)};
  EXPECT_TRUE(rules::VerificarRegraNoBanco(banco.Conexao(), regra).empty());
  EXPECT_FALSE(banco.Conexao().InTransaction());
  EXPECT_EQ(banco.Linhas(pedidos), antes);
  if (GetParam() == Backend::FirebirdEmbutido) {
    ASSERT_EQ(recusas.size(), 3);
    for (const QString& r : recusas)
      EXPECT_TRUE(r.contains(QStringLiteral("attempted update during read-only transaction"))) << r.toStdString();
  }
}

// The demo rules as stored, and the rules of one program.
TEST_P(VerificaBanco, DemoRulesAsStoredHaveNoFinding) {
  BancoVerificacao banco(GetParam());
  const auto todas = rules::CarregarRegrasParaVerificar(banco.Conexao(), QString());
  ASSERT_EQ(todas.size(), 3u);
  rules::TDescritorConexao descritor(banco.Conexao());
  for (const rules::TRegraCarregada& c : todas) {
    EXPECT_TRUE(c.achadosLeitura.empty());
    const auto achados = rules::VerificarRegra(c.regra, descritor);
    EXPECT_TRUE(achados.empty()) << c.regra.codRegra << ": " << Resumo(achados).join(QStringLiteral(", ")).toStdString();
  }
  const rules::TRegraVerificada& limite = todas[1].regra;
  EXPECT_EQ(limite.codRegra, 2);
  EXPECT_EQ(limite.programa, QStringLiteral("PedidoVenda"));
  EXPECT_EQ(limite.nomeRegra, QStringLiteral("Limite de crédito"));
  ASSERT_EQ(limite.parametros.size(), 2u);
  EXPECT_TRUE(todas[2].regra.comandoExecucao);

  const auto pedido = rules::CarregarRegrasParaVerificar(banco.Conexao(), QStringLiteral("PedidoVenda"));
  ASSERT_EQ(pedido.size(), 2u);
  EXPECT_EQ(pedido[0].regra.codRegra, 2);
  EXPECT_EQ(pedido[1].regra.codRegra, 3);
  EXPECT_EQ(pedido[1].regra.parametros.size(), 1u);
  EXPECT_TRUE(rules::CarregarRegrasParaVerificar(banco.Conexao(), QStringLiteral("O'Outro")).empty());
}

TEST_P(VerificaBanco, UnreadableParameterSettingsAreAnError) {
  BancoVerificacao banco(GetParam());
  banco.Exec(QStringLiteral("Update RegraFormularioParametro Set DadosParametro = 'TipoParametro=x#' "
                            "Where CodRegra = 1"));
  const auto regras = rules::CarregarRegrasParaVerificar(banco.Conexao(), QStringLiteral("CadastroCliente"));
  ASSERT_EQ(regras.size(), 1u);
  EXPECT_EQ(Resumo(regras[0].achadosLeitura), QStringList{QStringLiteral("DadosIlegiveis(CodCliente) erro")});
}

// Texts longer than the short form the rules are first read in come whole.
TEST_P(VerificaBanco, LongCommandsAreReadWhole) {
  BancoVerificacao banco(GetParam());
  const auto antes = rules::CarregarRegrasParaVerificar(banco.Conexao(), QStringLiteral("CadastroCliente"));
  ASSERT_EQ(antes.size(), 1u);
  const QString longo = antes[0].regra.comandoSQL + QStringLiteral("\n/* ") + QString(6000, QChar(u'ç')) + QStringLiteral(" */");
  banco.Exec(QStringLiteral("Update RegraFormulario Set ComandoSQL = ") + sysutils::QuotedStr(longo) +
             QStringLiteral(" Where CodRegra = 1"));
  const auto regras = rules::CarregarRegrasParaVerificar(banco.Conexao(), QString());
  ASSERT_EQ(regras.size(), 3u);
  EXPECT_EQ(regras[0].regra.comandoSQL, longo);
  EXPECT_EQ(regras[1].regra.parametros.size(), 2u);
  rules::TDescritorConexao descritor(banco.Conexao());
  EXPECT_TRUE(rules::VerificarRegra(regras[0].regra, descritor).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, VerificaBanco, testing::Values(Backend::FirebirdEmbutido, Backend::OdbcSqlite),
                         [](const testing::TestParamInfo<Backend>& i) { return NomeBackend(i.param); });

// The server counts lines and columns in the text it was given; the parameters are sent as marks
// of their own length, so its positions point into the command as written.
TEST(VerificaRegraFirebird, ServersPositionPointsIntoTheCommand) {
  BancoVerificacao banco(Backend::FirebirdEmbutido);
  rules::TDescritorConexao descritor(banco.Conexao());
  TRegraVerificada regra;
  regra.comandoSQL = QStringLiteral("Select :Cod, Nome\nFrom Cliente Where CodCliente = :Cod and Inexistente = 1");
  regra.parametros = {P("Cod", 2)};
  const auto achados = rules::VerificarRegra(regra, descritor);
  ASSERT_EQ(Resumo(achados), QStringList{QStringLiteral("ErroServidor erro")});
  EXPECT_EQ(achados[0].posicao, regra.comandoSQL.indexOf(QStringLiteral("Inexistente")));
  EXPECT_TRUE(achados[0].texto.startsWith(QStringLiteral("O comando não compila no servidor: ")));
  EXPECT_TRUE(achados[0].texto.contains(QStringLiteral("INEXISTENTE"))) << achados[0].texto.toStdString();
  EXPECT_FALSE(achados[0].texto.contains(QLatin1Char('\n')));
}

TEST(VerificaRegraTextos, FindingsSpeakOfTheRule) {
  BancoVerificacao banco(Backend::FirebirdEmbutido);
  rules::TDescritorConexao descritor(banco.Conexao());
  TRegraVerificada regra;
  regra.comandoSQL = QStringLiteral("Select Nome From Cliente\nWhere Empresa = :Empresa and Nome = :Dia");
  regra.parametros = {P("Limite", 3, true), P("Dia", 4)};
  QStringList textos;
  for (const TAchado& a : rules::VerificarRegra(regra, descritor)) textos << a.texto;
  EXPECT_EQ(textos,
            (QStringList{
                QStringLiteral("O parâmetro :Empresa não está na lista de parâmetros da regra (linha 2, coluna 17). "
                               "Para o campo fixo escreva :@Empresa."),
                QStringLiteral("O parâmetro Limite está marcado como \"Retorna o Valor para o Formulário\", mas o "
                               "comando não retorna uma coluna Limite: Informar no Comando um campo com o mesmo nome "
                               "desse Parâmetro."),
                QStringLiteral("O parâmetro :Dia é do tipo \"4 - DateTime\", mas ali (linha 2, coluna 37) o servidor "
                               "espera texto."),
            }));
}

// SQL run from a text and a command that controls the transaction: what the check says, and where.
TEST(VerificaRegraTextos, WhatAPrepareCannotVouchFor) {
  BancoVerificacao banco(Backend::FirebirdEmbutido);
  rules::TDescritorConexao descritor(banco.Conexao());
  TRegraVerificada regra;
  regra.comandoExecucao = true;
  regra.comandoSQL = QStringLiteral("execute block as begin\n  execute statement 'delete from LogPedido';\nend");
  std::vector<TAchado> achados = rules::VerificarRegra(regra, descritor);
  ASSERT_EQ(achados.size(), 1u) << Resumo(achados).join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(achados[0].severidade, TSeveridade::Aviso);
  EXPECT_EQ(achados[0].texto, QStringLiteral("O comando executa SQL dinâmico, que não pode ser verificado."));
  EXPECT_EQ(achados[0].posicao, regra.comandoSQL.indexOf(QStringLiteral("execute statement")));

  regra.comandoSQL = QStringLiteral("update LogPedido set Usuario = 'x';\ncommit");
  achados = rules::VerificarRegra(regra, descritor);
  ASSERT_EQ(Resumo(achados), (QStringList{QStringLiteral("ControlaTransacao erro"), QStringLiteral("VariasInstrucoes erro")}));
  EXPECT_EQ(achados[0].texto, QStringLiteral("O comando controla a transação (COMMIT na linha 2, coluna 1); a regra roda "
                                             "na transação do aplicativo e não pode controlá-la. O comando não foi "
                                             "preparado."));
  EXPECT_EQ(achados[0].posicao, regra.comandoSQL.indexOf(QStringLiteral("commit")));
}

// Without a connection nothing is known of the command: the check fails instead of reporting.
TEST(VerificaRegraConexao, LostConnectionIsRaisedNotReported) {
  struct SemConexao : rules::IDescritorComando {
    driver::SqlLanguage Linguagem() const override { return driver::SqlLanguage::Firebird; }
    rules::TDescricaoComando Descrever(const QString&) override {
      throw sysutils::EDatabaseError(QStringLiteral("Unable to complete network request to host \"srv\".\n"
                                                    "Error writing data to the connection."));
    }
  } descritor;
  TRegraVerificada regra;
  regra.comandoSQL = QStringLiteral("Select 1 From Cliente");
  const testsupport::Caught erro = testsupport::ErrorOf([&] { rules::VerificarRegra(regra, descritor); });
  EXPECT_EQ(erro.className, QStringLiteral("EDatabaseError"));
}

}  // namespace
}  // namespace verificacaotest
