#pragma once
// The connection catalogue as the catalogue tool writes it: table Conexoes with the columns the
// system reads (connection::ColunasConexoes).
#include <QString>
#include <QStringList>
#include <vector>

#include "connection/UCatalogoConexoes.h"
#include "platform/catalog/CsvTable.h"

namespace catalogo {

using connection::ColunasConexoes;
using connection::kTabelaConexoes;

// A Conexoes table with these rows, one value per column of ColunasConexoes() in its order
// (without FlagSenhasCriptografadas when `comFlagSenhas` is false). For tests and the demo.
catalog::TJetTableDef TabelaConexoes(const std::vector<std::vector<catalog::TJetCell>>& linhas,
                                     bool comFlagSenhas = true);

// Writes a new catalogue from the CSV file, with the permissions `modo` (catalog::kUmaskMode: as
// the umask leaves them); with `substituir` an existing file is replaced. Raises
// sysutils::Exception subclasses with the reason.
void CriarCatalogo(const QString& arquivoMdb, const QString& arquivoCsv, bool substituir, int modo);

// The connection names in the order the chooser shows them.
QStringList ListarNomes(const QString& arquivoMdb);

}  // namespace catalogo
