/*
 * Pins the small grammar that ParseCatalogStatement accepts: select star from one table, then an
 * optional equality with a quoted text, then an optional order column. Both tests walk a list of
 * cases and turn the UTF-8 literals into QString before parsing. The first compares the four parts
 * of the result; the second compares the whole exception message.
 */
#include <gtest/gtest.h>

#include "platform/catalog/CatalogStatement.h"
#include "platform/sysutils/Exception.h"

using catalog::ParseCatalogStatement;

TEST(CatalogStatement, ReadsTheFormsTheSystemSends) {
  // An absent clause is expected as empty strings, so a statement without Where and one comparing
  // with '' share the same whereText, and only whereColumn tells them apart. Within quotes a
  // doubled apostrophe counts as one: '''''' is two delimiters around two pairs, which gives ''.
  struct Case {
    const char* sql;
    const char* table;
    const char* whereColumn;
    const char* whereText;
    const char* orderColumn;
  } cases[] = {
      {"Select * From Conexoes", "Conexoes", "", "", ""},
      {"Select * From Conexoes order By NomeConexao", "Conexoes", "", "", "NomeConexao"},
      {"Select * From Conexoes\r\nWhere NomeConexao = 'O''Brien'", "Conexoes", "NomeConexao", "O'Brien", ""},
      {"SELECT*FROM Conexoes WHERE NomeConexao='a b' ORDER BY Porta", "Conexoes", "NomeConexao", "a b", "Porta"},
      {"  select\t*\nfrom [Minha Tabela]\nwhere [Nome da Conexão] = ''''''  ", "Minha Tabela", "Nome da Conexão", "''",
       ""},
      {"Select * From Conexoes Where NomeConexao = ''", "Conexoes", "NomeConexao", "", ""},
      {"Select * From Conexoes Where NomeConexao = 'linha\r\noutra -- ; order by x'", "Conexoes", "NomeConexao",
       "linha\r\noutra -- ; order by x", ""},
  };
  for (const auto& c : cases) {
    const catalog::TCatalogStatement s = ParseCatalogStatement(QString::fromUtf8(c.sql));
    EXPECT_EQ(s.table, QString::fromUtf8(c.table)) << c.sql;
    EXPECT_EQ(s.whereColumn, QString::fromUtf8(c.whereColumn)) << c.sql;
    EXPECT_EQ(s.whereText, QString::fromUtf8(c.whereText)) << c.sql;
    EXPECT_EQ(s.orderColumn, QString::fromUtf8(c.orderColumn)) << c.sql;
  }
}

TEST(CatalogStatement, RefusesAnythingElseSayingWhere) {
  struct Case {
    const char* sql;
    const char* reason;
  } cases[] = {
      {"Select Nome From Conexoes", "esperava-se \"*\" em \"Nome From Conexoes\""},
      {"Select * From", "faltou um nome no fim"},
      {"Select * From Conexoes Where Nome = 1", "esperava-se um texto entre apóstrofos em \"1\""},
      {"Select * From Conexoes Where Nome = 'a", "falta o apóstrofo que fecha o texto"},
      {"Select * From Conexoes order Nome", "esperava-se \"By\" em \"Nome\""},
      {"Select * From Conexoes Where Nome = 'a' And Porta = 'b'",
       "o comando deveria terminar antes de \"And Porta = 'b'\""},
      {"Select * From [Conexoes", "nome entre colchetes incompleto"},
      {"Select * From 1abc", "esperava-se um nome em \"1abc\""},
  };
  for (const auto& c : cases) {
    try {
      ParseCatalogStatement(QString::fromUtf8(c.sql));
      // Reached only if the parser returns instead of throwing; without it an accepted statement
      // would pass unnoticed.
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const sysutils::EDatabaseError& e) {
      // The two-argument arg fills both places in one pass, so a percent sign in the statement
      // could not be taken for a place marker.
      EXPECT_EQ(e.Message(), QStringLiteral("Comando não suportado pela consulta ao catálogo: \"%1\" (%2).")
                                 .arg(QString::fromUtf8(c.sql), QString::fromUtf8(c.reason)));
    }
  }
}
