#include "platform/dataset/DataSetModel.h"

namespace dataset {

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDataSetModel::SetDataSet(TClientDataSet* dataSet) {
  if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
  dataSet_ = dataSet;
  if (dataSet_) {
    connect(dataSet_, &TClientDataSet::ContentReset, this, &TDataSetModel::Reset);
    connect(dataSet_, &TClientDataSet::RowInserted, this, &TDataSetModel::OnRowInserted);
    connect(dataSet_, &TClientDataSet::RowRemoved, this, &TDataSetModel::OnRowRemoved);
    connect(dataSet_, &TClientDataSet::RowChanged, this, &TDataSetModel::OnRowChanged);
    connect(dataSet_, &QObject::destroyed, this, &TDataSetModel::Reset);
  }
  Reset();
}

void TDataSetModel::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  Reset();
}

void TDataSetModel::Remap() {
  fields_.clear();
  titles_.clear();
  TClientDataSet* ds = dataSet_;
  if (columns_.empty()) {
    for (int f = 0; ds && f < ds->FieldCount(); ++f) {
      fields_.push_back(f);
      titles_.push_back(ds->Fields(f)->FieldName());
    }
    return;
  }
  for (const TColumn& c : columns_) {
    const TField* field = ds ? ds->FindField(c.fieldName) : nullptr;
    fields_.push_back(field ? field->Index() : -1);
    titles_.push_back(c.title.isEmpty() ? c.fieldName : c.title);
  }
}

void TDataSetModel::Reset() {
  beginResetModel();
  Remap();
  rows_ = dataSet_ ? dataSet_->RecordCount() : 0;
  endResetModel();
}

void TDataSetModel::OnRowInserted(int row) {
  beginInsertRows(QModelIndex(), row, row);
  ++rows_;
  endInsertRows();
}

void TDataSetModel::OnRowRemoved(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  --rows_;
  endRemoveRows();
}

void TDataSetModel::OnRowChanged(int row) {
  if (fields_.empty()) return;
  emit dataChanged(index(row, 0), index(row, static_cast<int>(fields_.size()) - 1));
}

int TDataSetModel::FieldOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  const int field = FieldOfColumn(index.column());
  if (!dataSet_ || field < 0 || index.row() >= rows_) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return dataSet_->CellText(index.row(), field);
  if (role == Qt::TextAlignmentRole) {
    switch (dataSet_->Fields(field)->DataType()) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint:
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
      case TFieldType::ftBCD:
      case TFieldType::ftFMTBcd: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  return QVariant();
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < static_cast<int>(titles_.size()))
    return titles_[section];
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
  return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace dataset
