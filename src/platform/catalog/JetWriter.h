#pragma once
// Writes a new Jet 4 file (Access 2000-2003 format) with one or more tables of Integer, Long
// Integer and Text columns, for our tools and tests. The file has the system table MSysObjects and
// no indexes: libmdb and the mdbtools programs read it; Access itself may want more.
#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace catalog {

enum class TJetColumnType { Integer, LongInteger, Text };

struct TJetColumnDef {
  QString name;
  TJetColumnType type = TJetColumnType::Text;
  int length = 255;  // Text: characters, 1..255
};

// A value to write: NULL, a whole number or a text.
using TJetCell = std::variant<std::monostate, qint64, QString>;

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
