#pragma once
// Writes a new Jet 4 file (Access 2000-2003 format) with one or more tables, for our tools and
// tests and for rewriting a catalogue whole. The file has the system table MSysObjects and no
// indexes: libmdb and the mdbtools programs read it; Access itself may want more.
#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace catalog {

// Byte, Integer and Long Integer hold whole numbers; Yes/No holds 0 or 1 (NULL is No, as Access
// has it); Text and Memo hold text (a memo is kept inside its row, so it must fit there); Binary
// holds up to 255 bytes; Stored is any other fixed-size kind (currency, single, double, date,
// GUID, decimal), whose values are written byte for byte as a Jet file stores them.
enum class TJetColumnType { Integer, LongInteger, Text, Byte, YesNo, Memo, Binary, Stored };

struct TJetColumnDef {
  QString name;
  TJetColumnType type = TJetColumnType::Text;
  int length = 255;   // Text: characters, 1..255; Binary: bytes, 1..255
  int storedType = 0; // Stored: the Jet type code (5 currency, 6 single, 7 double, 8 date, 15 GUID, 16 decimal)
  int precision = 0;  // Stored decimal
  int scale = 0;      // Stored decimal
};

// A value to write: NULL, a whole number, a text, or the bytes of a Binary or Stored value.
using TJetCell = std::variant<std::monostate, qint64, QString, QByteArray>;

// The bytes a value of the Stored kind `storedType` takes, or 0 for a code that is not one.
int JetStoredSize(int storedType);

struct TJetTableDef {
  QString name;
  std::vector<TJetColumnDef> columns;
  std::vector<std::vector<TJetCell>> rows;
};

// Why `cell` cannot be stored in `column`, in Portuguese, or an empty text.
QString JetCellProblem(const TJetColumnDef& column, const TJetCell& cell);

// The bytes of the file. Raises sysutils::EDatabaseError saying what cannot be stored and where.
QByteArray BuildJetDatabase(const std::vector<TJetTableDef>& tables);

}  // namespace catalog
