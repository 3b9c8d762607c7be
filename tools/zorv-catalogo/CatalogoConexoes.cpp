#include "CatalogoConexoes.h"

#include "platform/catalog/AtomicFile.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/Csv.h"

namespace catalogo {

using catalog::TJetColumnType;

std::vector<catalog::TCsvColumn> ColunasConexoes() {
  auto text = [](const char* name) {
    return catalog::TCsvColumn{{QString::fromLatin1(name), TJetColumnType::Text, 255}, true};
  };
  auto integer = [](const char* name, TJetColumnType type = TJetColumnType::Integer, bool required = true) {
    return catalog::TCsvColumn{{QString::fromLatin1(name), type, 0}, required};
  };
  return {text("NomeConexao"),
          integer("TipoServidor"),
          text("ServerName"),
          text("DataBase"),
          text("UserName"),
          text("Password"),
          integer("FlagSenhasCriptografadas", TJetColumnType::Integer, false),
          text("ServidorAplicacao"),
          integer("FlagMultiCamada"),
          integer("Porta", TJetColumnType::LongInteger)};
}

catalog::TJetTableDef TabelaConexoes(const std::vector<std::vector<catalog::TJetCell>>& linhas, bool comFlagSenhas) {
  catalog::TJetTableDef table;
  table.name = kTabelaConexoes;
  for (const catalog::TCsvColumn& c : ColunasConexoes())
    if (comFlagSenhas || c.required) table.columns.push_back(c.column);
  table.rows = linhas;
  return table;
}

void CriarCatalogo(const QString& arquivoMdb, const QString& arquivoCsv, bool substituir) {
  const catalog::TJetTableDef table =
      catalog::CsvToJetTable(kTabelaConexoes, ColunasConexoes(), catalog::ReadUtf8File(arquivoCsv), arquivoCsv);
  catalog::WriteFileAtomically(arquivoMdb, catalog::BuildJetDatabase({table}),
                               substituir ? catalog::TExistingFile::Replace : catalog::TExistingFile::Keep);
}

QStringList ListarNomes(const QString& arquivoMdb) {
  catalog::TADOQuery query;
  query.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + arquivoMdb +
                            QStringLiteral(";Persist Security Info=False"));
  query.SetSQL(QStringLiteral("Select * From Conexoes order By NomeConexao"));
  query.Open();
  QStringList names;
  for (query.First(); !query.Eof(); query.Next()) names << query.FieldByName(QStringLiteral("NomeConexao"))->AsString();
  query.Close();
  return names;
}

}  // namespace catalogo
