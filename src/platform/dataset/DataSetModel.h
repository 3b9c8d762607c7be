#pragma once
// A table model over a client dataset: one row per stored record, one column per grid column (or
// per field when the grid names none). Values are decoded when the view asks for them; nothing is
// copied. The model follows the dataset's signals: a changed record updates one row, an appended
// or deleted one inserts or removes one row, only a new content resets the model.
//
// A row order may pick which records show and in what order (a filtered or sorted list); without
// one every record shows in stored order. A new content, an appended or a deleted record drops the
// order, since the records it names are no longer those of the dataset.
#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

#include "platform/dataset/DBClient.h"

namespace dataset {

struct TColumn {
  QString fieldName;
  QString title;
  int width = 0;  // pixels; 0 keeps the view's default
};

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataSetModel(QObject* parent = nullptr);

  TClientDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TClientDataSet* dataSet);
  void SetColumns(std::vector<TColumn> columns);
  // The field shown in a column, or -1 (a column whose field the dataset lacks stays empty).
  int FieldOfColumn(int column) const;

  // Shows these records (0-based, each at most once) in this order.
  void SetRowOrder(std::vector<int> records);
  // Shows every record in stored order again.
  void ShowAllRecords();
  bool HasRowOrder() const { return ordered_; }
  // The record shown in a row, or -1; the row showing a record, or -1 when it is not shown.
  int RecordOfRow(int row) const;
  int RowOfRecord(int record) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void Reset();
  void DropOrder();
  void Remap();
  void OnRowInserted(int row);
  void OnRowRemoved(int row);
  void OnRowChanged(int row);

  QPointer<TClientDataSet> dataSet_;
  std::vector<TColumn> columns_;
  std::vector<int> fields_;    // field of each shown column
  std::vector<QString> titles_;
  int rows_ = 0;               // the count the views were told
  bool ordered_ = false;
  std::vector<int> order_;     // record of each row, when ordered
  std::vector<int> rowOf_;     // row of each record (-1: not shown), when ordered
};

}  // namespace dataset
