#include "CatalogoConexoes.h"

#include "platform/catalog/AtomicFile.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/Csv.h"

namespace catalogo {

using catalog::TJetColumnType;

catalog::TJetTableDef TabelaConexoes(const std::vector<std::vector<catalog::TJetCell>>& linhas, bool comFlagSenhas) {
  catalog::TJetTableDef table;
  table.name = kTabelaConexoes;
  for (const catalog::TCsvColumn& c : ColunasConexoes())
    if (comFlagSenhas || c.required) table.columns.push_back(c.column);
  table.rows = linhas;
  return table;
}

void CriarCatalogo(const QString& arquivoMdb, const QString& arquivoCsv, bool substituir, int modo) {
  const catalog::TJetTableDef table =
      catalog::CsvToJetTable(kTabelaConexoes, ColunasConexoes(), catalog::ReadUtf8File(arquivoCsv), arquivoCsv);
  catalog::WriteFileAtomically(arquivoMdb, catalog::BuildJetDatabase({table}),
                               substituir ? catalog::TExistingFile::Replace : catalog::TExistingFile::Keep, modo);
}

QStringList ListarNomes(const QString& arquivoMdb) {
  catalog::TADOQuery query;
  query.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + arquivoMdb +
                            QStringLiteral(";Persist Security Info=False"));
  return connection::ListarNomesConexoes(query);
}

}  // namespace catalogo
