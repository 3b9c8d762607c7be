#pragma once
// Reading a Jet (Access) file with libmdb. The file is read into memory and checked before libmdb
// sees it (libmdb trusts what it reads); libmdb's own warnings are collected instead of going to
// standard error, and end up in the error raised or, when reading went on, in one qWarning.
// Every failure raises sysutils::EDatabaseError naming the file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace catalog {

// A value as read: NULL, a whole number (Byte, Integer, Long Integer, Yes/No) or text (Text, Memo
// and the text form of any other kind). Values of the other fixed-size kinds (currency, single,
// double, date, GUID, decimal) and of Binary also carry their bytes as stored, so that a file can
// be written again without changing them.
struct TJetValue {
  enum class Kind { Null, Integer, Text };
  Kind kind = Kind::Null;
  qint64 integer = 0;
  QString text;
  QByteArray raw;
};

struct TJetColumnInfo {
  QString name;
  int type = 0;       // libmdb's MDB_* column type
  int length = 0;     // Text: characters; Binary and the fixed-size kinds: bytes
  int precision = 0;  // Decimal
  int scale = 0;      // Decimal
  bool IsInteger() const;
  bool IsText() const;  // Text or Memo
};

using TJetRow = std::vector<TJetValue>;

class TJetFile {
 public:
  // Reads and checks the file and its system table.
  explicit TJetFile(const QString& path);
  ~TJetFile();
  TJetFile(const TJetFile&) = delete;
  TJetFile& operator=(const TJetFile&) = delete;

  const QString& Path() const { return path_; }

  // The user tables (not the system tables), in the order of the file's system table.
  QStringList TableNames() const;

  // Columns of a table, in column order. The table name is matched without regard to case.
  // Raises when the table does not exist.
  std::vector<TJetColumnInfo> Columns(const QString& table);
  // Every row of the table in file order. With a filter column (>= 0), a row whose value there
  // does not pass `keep` is dropped before its other values are decoded.
  std::vector<TJetRow> Rows(const QString& table, int filterColumn = -1,
                            const std::function<bool(const TJetValue&)>& keep = {});

 private:
  struct Impl;
  QString path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace catalog
