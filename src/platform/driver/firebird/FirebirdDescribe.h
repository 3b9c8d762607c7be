#pragma once
// What a prepared Firebird statement is, read with one information call on the statement: its
// kind, its output columns and the types of its parameters. The client's metadata objects ask the
// engine once for each of these (an embedded engine clears a large answer buffer for each), so a
// statement that is only prepared and described is cheaper this way.
#include <QByteArray>
#include <vector>

#include "platform/driver/DB.h"
#include "platform/driver/firebird/FirebirdApi.h"

namespace driver::fb {

// What one column or parameter of a message is: the client's type (without its NULL bit),
// sub-type, length in bytes, scale and character set.
struct ItemShape {
  unsigned type = 0;
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charSet = 0;
  bool operator==(const ItemShape&) const = default;
};

// Item `index` of a message's metadata; the caller checks the status once it has read what it
// needs of the item.
ItemShape ShapeOf(Firebird::IMessageMetadata* meta, Firebird::CheckStatusWrapper* st, unsigned index);

// One column or parameter as the information call gives it, with the character set moved out of
// the sub-type (text) or scale (blob) where the call puts it, as the client's metadata does.
struct DescribedItem : ItemShape {
  QByteArray alias;
};

struct StatementDescription {
  unsigned type = 0;  // isc_info_sql_stmt_*
  std::vector<DescribedItem> columns;
  std::vector<DescribedItem> params;
};

// The items of the one information call.
const std::vector<unsigned char>& DescriptionItems();

// Reads the answer to DescriptionItems(). False when the answer was cut short (the buffer was too
// small) or is not understood: the caller then asks the statement's metadata instead.
bool ParseDescription(const unsigned char* buffer, unsigned length, StatementDescription& out);

// A result column as the driver layer describes it.
TColumnInfo ColumnInfoOf(const ItemShape& shape, const QString& name);

// The statement kind of an isc_info_sql_stmt_* value.
TStatementKind StatementKindOf(unsigned type);

}  // namespace driver::fb
