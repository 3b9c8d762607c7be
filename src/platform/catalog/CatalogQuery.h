#pragma once
// The catalogue query: takes a Jet connection string and one of the statements of
// CatalogStatement.h, reads the file with libmdb and evaluates the statement as Jet would: text is
// compared and sorted without regard to letter case (ICU collation, Brazilian Portuguese), equal
// keys keep their order in the file, NULL sorts first and reads as empty text or 0 while IsNull()
// still tells it apart. Every failure raises sysutils::EDatabaseError naming the file, table,
// column or statement concerned.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/catalog/JetFile.h"

namespace catalog {

class TADOQuery;

// Whether two texts are equal as Jet compares them in a Where clause (letter case does not count,
// accents do).
bool JetTextEquals(const QString& a, const QString& b);

// A column of the open query, read at the current row.
class TField {
 public:
  const QString& FieldName() const { return name_; }
  bool IsNull() const;
  // NULL gives empty text; whole numbers their decimal form.
  QString AsString() const;
  // NULL gives 0; text must hold a whole number, else EDatabaseError naming file, column and value.
  int AsInteger() const;

 private:
  friend class TADOQuery;
  TField(const TADOQuery* query, int index, QString name) : query_(query), index_(index), name_(std::move(name)) {}
  const TJetValue& Value() const;

  const TADOQuery* query_;
  int index_;
  QString name_;
};

class TADOQuery : public QObject {
  Q_OBJECT

 public:
  explicit TADOQuery(QObject* owner = nullptr);
  ~TADOQuery() override;

  // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<file>;Persist Security Info=False". Closes.
  void SetConnectionString(const QString& connectionString);
  const QString& ConnectionString() const { return connectionString_; }
  // The statement; setting it closes the query.
  void SetSQL(const QString& sql);
  const QString& SQL() const { return sql_; }

  void Open();
  void Close();
  bool Active() const { return active_; }
  bool IsEmpty() const { return rows_.empty(); }
  int RecordCount() const { return static_cast<int>(rows_.size()); }

  // As with any dataset, Next on the last row sets Eof and stays on that row.
  void First();
  void Next();
  bool Eof() const { return eof_; }

  // Columns are found without regard to letter case. FieldByName raises when there is none.
  TField* FieldByName(const QString& name) const;
  TField* FindField(const QString& name) const;
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Field(int index) const { return fields_.at(index).get(); }

  // The file named by Data Source of the connection string (empty when it has none).
  static QString DataSourceOf(const QString& connectionString);

 private:
  friend class TField;

  QString connectionString_;
  QString sql_;
  bool active_ = false;
  QString path_;
  QString table_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TJetRow> rows_;
  size_t row_ = 0;
  bool eof_ = true;
};

}  // namespace catalog
