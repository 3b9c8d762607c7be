#pragma once
// Reading a whole Jet file back in the form the writer takes, so that a file can be written again
// with a change and everything else as it was: every user table, every column with its kind and
// size, every value as stored (fixed-size values byte for byte). What a file made by Access has
// beyond that (indexes, relationships, queries, forms, properties) is not carried over.
#include <QString>
#include <vector>

#include "platform/catalog/JetWriter.h"

namespace catalog {

// Raises sysutils::EDatabaseError naming the file, table and column for anything that cannot be
// written again unchanged: a column of a kind the writer has no form for (OLE object, attachment,
// multiple values), and every read failure of TJetFile.
std::vector<TJetTableDef> ReadJetTables(const QString& path);

}  // namespace catalog
