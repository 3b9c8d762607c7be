/*
 * Pins the text of the rule statements line by line, and the way TextoDe joins such lines into one
 * text. A table pairs the list each builder returns with the list expected, and one loop compares
 * them, so a lost blank or comma fails under the name of its case. Text values given to a builder
 * end up inside the SQL, which is why some of them contain a quote; statements without values keep
 * :Name parameters to be bound later. Only strings are compared, no database is opened.
 */
#include <gtest/gtest.h>

#include "rules/URegraSQL.h"

using namespace rules::sql;

// Every statement against its exact lines, leading blanks included.
TEST(RuleStatements, ExactLines) {
  struct Case {
    const char* name;
    // The builders run while the table is being filled, so every list exists before the first
    // comparison.
    QStringList lines;
    // A quote inside a value must come out doubled: D'Ávila is expected as 'D''Ávila', or the
    // literal would end after the D.
    QStringList expected;
  } cases[] = {
      {"next code", ProximoCodigo(), {"Select (Max(CodRegra) + 1) as CodRegra From RegraFormulario"}},
      {"load rule", CarregarRegra(42), {"Select * From RegraFormulario Where CodRegra = 42"}},
      {"duplicate check", RegraDuplicada("Pedido", "D'Ávila"),
       {"Select CodRegra From RegraFormulario", "Where Programa = 'Pedido'", " and NomeRegra = 'D''Ávila'"}},
      {"insert rule", InserirRegra(),
       {"Insert Into RegraFormulario(", "      CodRegra, Programa, NomeRegra, Observacoes,",
        "      ComandoSQL, MensagemValidacao, AcaoValidacao,",
        "      FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao,FlagComandoExecucao,MomentoValidacao",
        "    ) Values (", "      :CodRegra, :Programa, :NomeRegra, :Observacoes,",
        "      :ComandoSQL, :MensagemValidacao, :AcaoValidacao,",
        "      :FlagAtiva, :FlagResultadoObrigatorio, :DadosRegra, 1,:FlagComandoExecucao,:MomentoValidacao)"}},
      {"update rule", AlterarRegra(),
       {"Update RegraFormulario", "   Set Programa = :Programa", "      ,NomeRegra = :NomeRegra",
        "      ,Observacoes = :Observacoes", "      ,ComandoSQL = :ComandoSQL",
        "      ,MensagemValidacao = :MensagemValidacao", "      ,AcaoValidacao = :AcaoValidacao",
        "      ,FlagAtiva = :FlagAtiva", "      ,FlagResultadoObrigatorio = :FlagResultadoObrigatorio",
        "      ,DadosRegra = :DadosRegra", "      ,StatusTransacao = 1",
        "      ,FlagComandoExecucao = :FlagComandoExecucao", "      ,MomentoValidacao = :MomentoValidacao",
        "Where CodRegra = :CodRegra"}},
      {"delete rule", ExcluirRegra(7), {"Delete From RegraFormulario", "Where CodRegra = 7"}},
      {"delete rule parameters", ExcluirParametrosDaRegra(7), {"Delete From RegraFormularioParametro", "Where CodRegra = 7"}},
      {"load parameters", CarregarParametros(9), {"Select * From RegraFormularioParametro Where CodRegra = 9"}},
      {"find parameter", LocalizarParametro(9, "it's"),
       {"Select NomeParametro From RegraFormularioParametro", " Where CodRegra = 9", "   and NomeParametro = 'it''s'"}},
      {"insert parameter", InserirParametro(),
       {"Insert Into RegraFormularioParametro(", "      CodRegra, NomeParametro, DadosParametro, StatusTransacao",
        "    ) Values (", "      :CodRegra, :NomeParametro, :DadosParametro, 1)"}},
      {"update parameter", AlterarParametro(),
       {"Update RegraFormularioParametro", "   Set DadosParametro = :DadosParametro", "  Where CodRegra = :CodRegra",
        "    and NomeParametro = :NomeParametro"}},
      {"delete removed parameters", ExcluirParametrosRemovidos(3, {"A", "O'Neil"}),
       {"Delete From RegraFormularioParametro", "Where CodRegra = 3", " and NomeParametro in ('A','O''Neil')"}},
      {"browse rules", ConsultarRegras(),
       {"Select CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao", "From RegraFormulario"}},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every
  // statement that differs.
  for (const auto& c : cases) EXPECT_EQ(c.lines, c.expected) << c.name;
}

// The break follows each line instead of standing between lines, so the last one has it too: "a"
// and " b" give seven characters, with the leading blank of the second kept.
TEST(RuleStatements, TextEndsEveryLineWithALineBreak) {
  EXPECT_EQ(TextoDe({"a", " b"}), QStringLiteral("a\r\n b\r\n"));
  // No lines means no break either. Qt compares a null QString equal to an empty one, so this
  // accepts both.
  EXPECT_EQ(TextoDe({}), QString());
}
