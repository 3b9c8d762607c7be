/*
 * Converts the user tables that TJetFile reads into the table definitions the writer takes. Column
 * definitions are made first, and the cells of each row are then matched to them by index, since
 * the definition decides whether a value travels as text or as stored bytes. A column of a kind
 * without a form there raises before the rows of its table are read.
 */
#include "platform/catalog/JetRewrite.h"

#include "platform/catalog/JetFile.h"
#include "platform/sysutils/Exception.h"

// libmdb's header is C and not warning-clean under our flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <mdbtools.h>
#pragma GCC diagnostic pop

namespace catalog {

namespace {

TJetColumnDef DefinitionOf(const TJetColumnInfo& c, const QString& table, const QString& path) {
  TJetColumnDef d;
  d.name = c.name;
  switch (c.type) {
    case MDB_BOOL: d.type = TJetColumnType::YesNo; return d;
    case MDB_BYTE: d.type = TJetColumnType::Byte; return d;
    case MDB_INT: d.type = TJetColumnType::Integer; return d;
    case MDB_LONGINT: d.type = TJetColumnType::LongInteger; return d;
    case MDB_MEMO: d.type = TJetColumnType::Memo; return d;
    case MDB_TEXT:
    case MDB_BINARY:
      d.type = c.type == MDB_TEXT ? TJetColumnType::Text : TJetColumnType::Binary;
      // Keeps the length within 1 to 255: a column read with length 0 is defined with 1.
      d.length = qBound(1, c.length, 255);
      return d;
    default:
      break;
  }
  // The other fixed-size kinds are not interpreted: the libmdb type, precision and scale go along,
  // and CellOf passes the stored bytes.
  if (JetStoredSize(c.type) > 0) {
    d.type = TJetColumnType::Stored;
    d.storedType = c.type;
    d.precision = c.precision;
    d.scale = c.scale;
    return d;
  }
  const QString kind = c.type == MDB_OLE       ? QStringLiteral("objeto OLE")
                       : c.type == MDB_COMPLEX ? QStringLiteral("anexo ou valores múltiplos")
                                               : QStringLiteral("tipo %1").arg(c.type);
  throw sysutils::EDatabaseError(QStringLiteral("A coluna \"%1\" da tabela \"%2\" do arquivo \"%3\" é do tipo %4, que "
                                                "não pode ser gravado de novo sem perder os seus valores.")
                                     .arg(c.name, table, path, kind));
}

// `d` must be the definition of the column `v` comes from. Numbers and NULL pass as they are;
// `raw` is taken for Binary and Stored because their text is only a readable form.
TJetCell CellOf(const TJetValue& v, const TJetColumnDef& d) {
  switch (v.kind) {
    case TJetValue::Kind::Null: return std::monostate{};
    case TJetValue::Kind::Integer: return v.integer;
    case TJetValue::Kind::Text: break;
  }
  if (d.type == TJetColumnType::Binary || d.type == TJetColumnType::Stored) return v.raw;
  return v.text;
}

}  // namespace

std::vector<TJetTableDef> ReadJetTables(const QString& path) {
  TJetFile file(path);
  std::vector<TJetTableDef> tables;
  for (const QString& name : file.TableNames()) {
    TJetTableDef table;
    table.name = name;
    for (const TJetColumnInfo& c : file.Columns(name)) table.columns.push_back(DefinitionOf(c, name, path));
    for (const TJetRow& row : file.Rows(name)) {
      std::vector<TJetCell> cells;
      cells.reserve(row.size());
      // Columns and Rows both follow the table's column order and count, so index `i` fits both.
      for (size_t i = 0; i < row.size(); ++i) cells.push_back(CellOf(row[i], table.columns[i]));
      table.rows.push_back(std::move(cells));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

}  // namespace catalog
