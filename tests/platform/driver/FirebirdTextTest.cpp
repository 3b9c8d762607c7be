// Text through the Firebird back end: Portuguese text in WIN1252 through varchar and text-blob
// columns, embedded and through a server; characters the set cannot hold; CHAR trimming; named
// parameters against literals and comments; unbound parameters.
#include <gtest/gtest.h>

#include <memory>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"

namespace {

using driver::TSQLConnection;
using driver::TSQLQuery;

const QString kPortuguese = QStringLiteral("Validação Ação Produção €");

// The rule and parameter rows written with the system's own statement shapes and read back.
void RoundTrip(TSQLConnection& c) {
  TSQLQuery ins;
  ins.SetSQLConnection(&c);
  ins.SetSQL(QStringLiteral("Insert Into RegraFormulario(CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL,\n"
                            "  MensagemValidacao, DadosRegra, StatusTransacao)\n"
                            "Values (:CodRegra, :Programa, :NomeRegra, :Observacoes, :ComandoSQL, :MensagemValidacao,"
                            " :DadosRegra, 1)"));
  const QString longText = kPortuguese.repeated(3000);  // past one blob segment and any varchar
  ins.Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(7);
  ins.Params().ParamByName(QStringLiteral("Programa")).SetAsString(kPortuguese);
  ins.Params().ParamByName(QStringLiteral("NomeRegra")).SetAsString(QStringLiteral("Regra ") + kPortuguese);
  ins.Params().ParamByName(QStringLiteral("Observacoes")).SetAsString(QStringLiteral("Linha 1\r\nLinha 2 ") + kPortuguese);
  ins.Params().ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(longText);
  ins.Params().ParamByName(QStringLiteral("MensagemValidacao")).SetAsString(kPortuguese);
  ins.Params().ParamByName(QStringLiteral("DadosRegra")).SetAsMemo(QString());
  EXPECT_EQ(ins.ExecSQL(), 1);

  TSQLQuery sel;
  sel.SetSQLConnection(&c);
  sel.SetSQL(QStringLiteral("Select * From RegraFormulario Where CodRegra = 7"));
  sel.Open();
  ASSERT_FALSE(sel.Eof());
  EXPECT_EQ(sel.AsString(sel.FieldIndex(QStringLiteral("Programa"))), kPortuguese);
  EXPECT_EQ(sel.AsString(sel.FieldIndex(QStringLiteral("NomeRegra"))), QStringLiteral("Regra ") + kPortuguese);
  EXPECT_EQ(sel.AsString(sel.FieldIndex(QStringLiteral("Observacoes"))), QStringLiteral("Linha 1\r\nLinha 2 ") + kPortuguese);
  EXPECT_EQ(sel.AsString(sel.FieldIndex(QStringLiteral("ComandoSQL"))), longText);
  EXPECT_EQ(sel.AsString(sel.FieldIndex(QStringLiteral("MensagemValidacao"))), kPortuguese);
  const int dados = sel.FieldIndex(QStringLiteral("DadosRegra"));
  EXPECT_FALSE(sel.IsNull(dados));  // an empty memo is an empty text, not NULL
  EXPECT_EQ(sel.AsString(dados), QString());
  EXPECT_EQ(sel.Column(sel.FieldIndex(QStringLiteral("ComandoSQL"))).type, driver::TFieldType::ftMemo);
  EXPECT_EQ(sel.Column(sel.FieldIndex(QStringLiteral("Programa"))).size, 100);
  sel.Next();
  EXPECT_TRUE(sel.Eof());
  sel.Close();

  // The database holds the characters themselves, not their bytes in another code page: a
  // literal of the statement text (sent in WIN1252) finds them, in both kinds of column.
  TSQLQuery check;
  check.SetSQLConnection(&c);
  check.SetSQL(QStringLiteral("select count(*) from RegraFormulario where Programa = '%1'"
                              " and cast(substring(ComandoSQL from 1 for 25) as varchar(25)) = '%1'"
                              " and char_length(Programa) = 25")
                   .arg(kPortuguese));
  check.Open();
  EXPECT_EQ(check.AsLargeInt(0), 1);
}

TEST(FirebirdText, PortugueseRoundTripsEmbedded) {
  testsupport::EmbeddedDatabase db;
  RoundTrip(db.Connection());
}

TEST(FirebirdText, PortugueseRoundTripsThroughTheServer) {
  testsupport::PrivateFirebirdServer server;
  const QString path = server.CreateDatabase(QStringLiteral("texto.fdb"));
  TSQLConnection c;
  testsupport::ConfigureInterbase(c, server.ServerName(), path, server.User(), server.Password());
  c.Open();
  RoundTrip(c);
}

TEST(FirebirdText, CharacterOutsideWin1252IsRefusedByName) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro)"
                          " values (1, :Nome, :Dados)"));
  q.Params().ParamByName(QStringLiteral("Nome")).SetAsString(QStringLiteral("Neve"));
  q.Params().ParamByName(QStringLiteral("Dados")).SetAsMemo(QStringLiteral("Boneco ☃ de neve"));
  try {
    q.ExecSQL();
    FAIL() << "a character outside WIN1252 was accepted";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Parâmetro 'Dados': O caractere '☃' (U+2603) não pode ser gravado no "
                                          "conjunto de caracteres WIN1252"));
  }
  // In the statement text itself too, and nothing reached the table.
  q.SetSQL(QStringLiteral("insert into RegraFormularioParametro (CodRegra, NomeParametro) values (2, 'Ω')"));
  try {
    q.ExecSQL();
    FAIL() << "a character outside WIN1252 was accepted";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("'Ω' (U+03A9)"))) << e.Message().toStdString();
  }
  q.SetSQL(QStringLiteral("select count(*) from RegraFormularioParametro"));
  q.Open();
  EXPECT_EQ(q.AsLargeInt(0), 0);
}

TEST(FirebirdText, ColonInsideLiteralsAndCommentsIsNoParameter) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("select 'hora 10:30 :nao' as Texto, /* :x */ cast(:Valor as integer) as Valor -- :y\n"
                          "from rdb$database"));
  ASSERT_EQ(q.Params().Count(), 1);
  q.Params().ParamByName(QStringLiteral("Valor")).SetAsInteger(42);
  q.Open();
  EXPECT_EQ(q.AsString(0), QStringLiteral("hora 10:30 :nao"));
  EXPECT_EQ(q.AsLargeInt(1), 42);
}

TEST(FirebirdText, UnboundParameterIsAnErrorNamingIt) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("update RegraFormulario set Programa = :Programa where CodRegra = :CodRegra"));
  q.Params().ParamByName(QStringLiteral("Programa")).SetAsString(QStringLiteral("x"));
  try {
    q.ExecSQL();
    FAIL() << "an unbound parameter was sent";
  } catch (const sysutils::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nenhum valor para o parâmetro 'CodRegra'"));
  }
  // A NULL given on purpose is a value.
  q.Params().ParamByName(QStringLiteral("CodRegra")).SetNull(driver::TFieldType::ftInteger);
  EXPECT_EQ(q.ExecSQL(), 0);
}

TEST(FirebirdText, CharValuesLoseTheirPaddingWithTrimChar) {
  testsupport::EmbeddedDatabase db;
  TSQLQuery q;
  q.SetSQLConnection(&db.Connection());
  q.SetSQL(QStringLiteral("select cast('Ação' as char(10)) as Fixo, cast('Ação  ' as varchar(10)) as Variavel"
                          " from rdb$database"));
  q.Open();
  EXPECT_EQ(q.AsString(0), QStringLiteral("Ação"));
  EXPECT_EQ(q.AsString(1), QStringLiteral("Ação  "));  // only CHAR is trimmed
}

}  // namespace
