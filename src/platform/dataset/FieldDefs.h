#pragma once
// Field definitions: the structure of a client dataset (name, type, size) before and after its
// table exists.
#include <QString>
#include <vector>

#include "platform/driver/DB.h"

namespace dataset {

using driver::TFieldType;

class TFieldDef {
 public:
  TFieldDef() = default;
  TFieldDef(QString name, TFieldType type, int size) : name_(std::move(name)), type_(type), size_(size) {}
  const QString& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  // Characters of a String field, decimals of a BCD field, 0 for the others.
  int Size() const { return size_; }

  friend bool operator==(const TFieldDef&, const TFieldDef&) = default;

 private:
  QString name_;
  TFieldType type_ = TFieldType::ftUnknown;
  int size_ = 0;
};

class TFieldDefs {
 public:
  void Clear() { items_.clear(); }
  void Add(const QString& name, TFieldType type, int size = 0) { items_.emplace_back(name, type, size); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int i) const { return items_[i]; }
  // Position of the definition named so (without regard to letter case), or -1.
  int IndexOf(const QString& name) const;

  const std::vector<TFieldDef>& Items() const { return items_; }
  void Assign(std::vector<TFieldDef> items) { items_ = std::move(items); }

 private:
  std::vector<TFieldDef> items_;
};

// Raises EDBClient when the definitions cannot make a table: none at all, a nameless or
// duplicated name (letter case ignored), a type the engine does not keep, a negative size.
void CheckFieldDefs(const std::vector<TFieldDef>& defs);

}  // namespace dataset
