#pragma once
// One field value and its conversions: how a value of each field type reads as text, integer,
// float, date-time, boolean or bytes, and how each of those is stored into a field of each type.
// NULL reads as empty text, 0, false or no bytes. A conversion that the type does not allow raises
// EDatabaseError "Não é possível acessar o campo 'X' como Integer"; a text that does not convert
// raises the EConvertError of sysutils.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/RowLayout.h"

namespace dataset {

// A value held outside the rows (the record being edited). Integers, booleans and the scaled
// fixed-point types use i, doubles and dates use d, texts (UTF-8) and blobs use bytes.
struct Cell {
  bool null = true;
  int64_t i = 0;
  double d = 0;
  QByteArray bytes;
};

// A value read in place: from a stored row or from a Cell, without copying the bytes.
struct CellView {
  bool null = true;
  int64_t i = 0;
  double d = 0;
  const char* p = nullptr;
  qsizetype n = 0;
};

CellView ViewStored(const RowLayout& layout, const char* row, int field);
CellView ViewCell(const Cell& cell);
Cell ToCell(const CellView& view);

// The smallest and largest dates kept (01/01/0001 and the end of 31/12/9999).
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

QString ReadString(const TFieldDef& def, const CellView& v);
int64_t ReadLargeInt(const TFieldDef& def, const CellView& v);
int32_t ReadInteger(const TFieldDef& def, const CellView& v);
double ReadFloat(const TFieldDef& def, const CellView& v);
double ReadDateTime(const TFieldDef& def, const CellView& v);
bool ReadBoolean(const TFieldDef& def, const CellView& v);
QByteArray ReadBytes(const TFieldDef& def, const CellView& v);

// Each answers the cell to store. An empty text stores NULL into a field that is not text.
Cell WriteString(const TFieldDef& def, const QString& value);
Cell WriteLargeInt(const TFieldDef& def, int64_t value);
Cell WriteFloat(const TFieldDef& def, double value);
Cell WriteDateTime(const TFieldDef& def, double value);
Cell WriteBoolean(const TFieldDef& def, bool value);
Cell WriteBytes(const TFieldDef& def, const QByteArray& value);

// Whether a stored double of this type is acceptable (dates must lie in the years 1 to 9999).
bool ValidDouble(TFieldType type, double value);

// Text of date-time values as the grids and AsString show them.
QString DateTimeText(TFieldType type, double value);

}  // namespace dataset
