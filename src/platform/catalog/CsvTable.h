#pragma once
// A table to write, read from CSV whose first record names the columns. The names are matched
// without regard to letter case against the columns the table may have; the table gets the
// columns present, in the order of that list. An empty field is NULL; a quoted empty field ("") is
// an empty text in a text column.
#include <QString>
#include <vector>

#include "platform/catalog/JetWriter.h"

namespace catalog {

struct TCsvColumn {
  TJetColumnDef column;
  bool required = true;
};

// Raises sysutils::EConvertError naming `source`, the line and the column for a missing or
// unknown column, a field that is no whole number in a number column, or any value the table
// cannot store (too long, outside the Basic Multilingual Plane, out of range).
TJetTableDef CsvToJetTable(const QString& tableName, const std::vector<TCsvColumn>& columns, const QString& csvText,
                           const QString& source);

}  // namespace catalog
