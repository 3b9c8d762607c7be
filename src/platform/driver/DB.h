#pragma once
// Types shared by the driver layer and the client dataset engine: field types and named
// parameters.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "platform/driver/SqlQuoting.h"
#include "platform/sysutils/Exception.h"

namespace driver {

enum class TFieldType {
  ftUnknown,
  ftString,     // text of limited size
  ftMemo,       // long text
  ftSmallint,   // 16-bit integer
  ftInteger,    // 32-bit integer
  ftLargeint,   // 64-bit integer
  ftFloat,      // double
  ftCurrency,   // fixed point, four decimals
  ftBCD,        // fixed point with a scale
  ftFMTBcd,     // fixed point with a large precision
  ftDate,
  ftTime,
  ftDateTime,
  ftTimeStamp,
  ftBoolean,
  ftBlob,       // binary
};

// Description of one column of a result.
struct TColumnInfo {
  QString name;
  TFieldType type = TFieldType::ftUnknown;
  int size = 0;   // characters for text, bytes for binary, 0 otherwise
  int scale = 0;  // decimals of fixed-point values
};

// How an explicit transaction may use the database. The server refuses any write in a read-only
// one (where it knows the mode: some ODBC drivers accept the setting and ignore it).
enum class TTransactionAccess { taReadWrite, taReadOnly };

// What an explicit transaction asks of the server beyond the connection's own settings.
struct TTransactionOptions {
  TTransactionAccess access = TTransactionAccess::taReadWrite;
  // Tables reserved for this transaction's writes from its start (protected write): others still
  // read them, but another transaction's reservation or write of them waits until this one ends.
  // Names as written in SQL (unquoted ones are folded as the server folds them). Only Firebird
  // reserves tables; other back ends ignore the list.
  QStringList protectedWrites;
  // Seconds a lock wait of the transaction lasts at most (the reservation's too); 0 keeps the
  // connection's own behaviour. Only Firebird takes it here.
  int lockTimeoutSeconds = 0;
};

// What became of a transaction prepared for a two-phase commit whose commit went unanswered.
enum class TPreparedFate {
  CommittedNow,  // it was still prepared (in doubt) and is committed now
  NotPrepared,   // not prepared (any more): committed before, or its first phase never took place
  StillActive,   // the server still runs it (it has not yet handled the attachment's end): ask again
  Unknown,       // the back end cannot tell
};

// What a prepared statement is, as far as the back end can tell.
enum class TStatementKind {
  skUnknown,          // the back end cannot tell (ODBC)
  skSelect,
  skSelectForUpdate,  // SELECT ... WITH LOCK / FOR UPDATE
  skInsert,
  skUpdate,
  skDelete,
  skExecProcedure,    // EXECUTE PROCEDURE, EXECUTE BLOCK
  skDDL,
  skOther,            // transaction control, SET GENERATOR, savepoints and the like
};

// One parameter of a prepared statement: the name behind its '?' and the type the server expects
// (ftUnknown where the back end cannot tell).
struct TParamInfo {
  QString name;
  TFieldType type = TFieldType::ftUnknown;
};

// What preparing a statement tells without running it.
struct TStatementInfo {
  TStatementKind kind = TStatementKind::skUnknown;
  std::vector<TColumnInfo> columns;
  std::vector<TParamInfo> params;  // in the order of the '?' marks, a repeated name once per mark
};

// The name of a field type as messages show it ("String", "Integer", ...).
QString FieldTypeName(TFieldType type);

// A named parameter of a statement, typed integer, string or memo (or NULL).
class TParam {
 public:
  explicit TParam(QString name = QString()) : name_(std::move(name)) {}
  const QString& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  bool Bound() const { return bound_; }
  bool IsNull() const { return value_.isNull(); }
  const QVariant& Value() const { return value_; }

  void SetAsInteger(int32_t value);
  void SetAsString(const QString& value);
  void SetAsMemo(const QString& value);
  void SetAsFloat(double value);
  void SetAsDateTime(double value);
  // Binds an explicit NULL of the given type.
  void SetNull(TFieldType type);
  void Clear();

  int32_t AsInteger() const { return value_.toInt(); }
  QString AsString() const { return value_.toString(); }

 private:
  QString name_;
  TFieldType type_ = TFieldType::ftUnknown;
  QVariant value_;
  bool bound_ = false;
};

// One occurrence of a named parameter in a statement text.
struct ParamRef {
  QString name;
  int position;  // index of the ':'
  int length;    // length of ':' + name
};

// The parameters of a statement in the order of their first occurrence in the text.
class TParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int i) { return items_[i]; }
  const TParam& operator[](int i) const { return items_[i]; }
  // Lookup without regard to letter case; nullptr when absent.
  TParam* FindParam(const QString& name);
  const TParam* FindParam(const QString& name) const;
  // Raises EDatabaseError "Parâmetro 'x' não encontrado" when absent.
  TParam& ParamByName(const QString& name);
  TParam& CreateParam(const QString& name);
  void Clear() { items_.clear(); }
  // Replaces the list by the parameters named in the statement text, keeping the values of
  // parameters that keep their names. Without a language (the server is not known yet): the names
  // that either language reads.
  void ParseSQL(const QString& sql);
  void ParseSQL(const QString& sql, SqlLanguage language);

  std::vector<TParam>::iterator begin() { return items_.begin(); }
  std::vector<TParam>::iterator end() { return items_.end(); }
  std::vector<TParam>::const_iterator begin() const { return items_.begin(); }
  std::vector<TParam>::const_iterator end() const { return items_.end(); }

 private:
  // The list for these references, in their order, each name once.
  void Replace(const std::vector<ParamRef>& refs);
  // Reading the text of the last parse again gives the same list while the list still holds the
  // names that parse gave (values are kept either way): a save sets the same texts again and
  // again. `mode` is the language, or -1 for both.
  bool ParsedAlready(const QString& sql, int mode) const;
  void NoteParsed(const QString& sql, int mode);
  std::vector<TParam> items_;
  QString parsedSql_;
  int parsedMode_ = -2;  // none yet
  std::vector<QString> parsedNames_;
};

// Finds ":name" outside the comments, literals and quoted names of the language (SqlQuoting.h).
// "::" is not a parameter. A name is letters, digits, "_", "$" and "@".
std::vector<ParamRef> FindParams(const QString& sql, SqlLanguage language);

}  // namespace driver
