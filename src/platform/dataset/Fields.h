#pragma once
// A field of a client dataset: reads the value of the current record (or of the record being
// edited) and, while the dataset is in edit or insert mode, sets it. Conversions follow
// FieldValues.h: a NULL reads as empty text, 0 or false; AsString of a date is dd/mm/yyyy, of a
// float uses the decimal comma.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldValues.h"

namespace dataset {

class TClientDataSet;

class TField {
 public:
  TField(TClientDataSet& owner, int index, TFieldDef def) : owner_(owner), index_(index), def_(std::move(def)) {}
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const QString& FieldName() const { return def_.Name(); }
  TFieldType DataType() const { return def_.DataType(); }
  int Size() const { return def_.Size(); }
  int Index() const { return index_; }
  const TFieldDef& Def() const { return def_; }
  TClientDataSet& DataSet() const { return owner_; }

  bool IsNull() const { return View().null; }
  QString AsString() const { return ReadString(def_, View()); }
  int32_t AsInteger() const { return ReadInteger(def_, View()); }
  int64_t AsLargeInt() const { return ReadLargeInt(def_, View()); }
  double AsFloat() const { return ReadFloat(def_, View()); }
  double AsDateTime() const { return ReadDateTime(def_, View()); }
  bool AsBoolean() const { return ReadBoolean(def_, View()); }
  QByteArray AsBytes() const { return ReadBytes(def_, View()); }

  // Setting needs the dataset in edit or insert mode (EDatabaseError otherwise).
  void SetAsString(const QString& value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(double value);
  void SetAsBoolean(bool value);
  void SetAsBytes(const QByteArray& value);
  // Sets NULL.
  void Clear();

 private:
  CellView View() const;
  void Store(Cell cell);

  TClientDataSet& owner_;
  int index_;
  TFieldDef def_;
};

}  // namespace dataset
