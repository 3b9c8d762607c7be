#pragma once
// TDBGrid: a read-only grid over the dataset of a TDataSource. Whole rows are selected and stay
// visibly selected without focus; column widths can be dragged. Selecting a row moves the
// dataset's current record and moving the dataset's current record moves the selection.
#include <QPointer>
#include <QTableView>
#include <vector>

#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/DataSource.h"

namespace dataset {

class TDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);

  // Columns in display order; without any, every field is shown under its name.
  void AddColumn(const QString& fieldName, const QString& title, int width);
  void ClearColumns();
  const std::vector<TColumn>& Columns() const { return columns_; }
  TDataSetModel* DataModel() const { return model_; }

 signals:
  void DblClick();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Rebind();
  void ApplyWidths();
  void ShowDataSetRow(int row);
  void OnViewRowChanged(const QModelIndex& current);
  void OnSectionResized(int column, int oldSize, int newSize);

  QPointer<TDataSource> dataSource_;
  TDataSetModel* model_;
  std::vector<TColumn> columns_;
  bool syncing_ = false;
};

}  // namespace dataset
