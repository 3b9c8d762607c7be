#pragma once
// Comma-separated values as RFC 4180 has them: fields separated by commas, records by CR LF (a
// bare LF is taken too), a field in double quotes may hold commas, line breaks and doubled quotes.
// Lines with nothing on them are skipped.
#include <QString>
#include <vector>

namespace catalog {

struct TCsvField {
  QString text;
  bool quoted = false;  // written in quotes: "" is an empty text, an empty unquoted field is nothing
};

struct TCsvRecord {
  int line = 0;  // where the record starts, from 1
  std::vector<TCsvField> fields;
};

// Raises sysutils::EConvertError naming `source` and the line for text that is not CSV.
std::vector<TCsvRecord> ParseCsv(const QString& text, const QString& source);

// The file's text, decoded as UTF-8 (a byte-order mark is dropped). Raises sysutils::EInOutError
// when it cannot be read and EConvertError when it is not UTF-8.
QString ReadUtf8File(const QString& path);

}  // namespace catalog
