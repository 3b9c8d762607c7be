#pragma once
// TDBGrid: a read-only grid over the dataset of a TDataSource. Whole rows are selected and stay
// visibly selected without focus; column widths can be dragged. Selecting a row moves the
// dataset's current record and moving the dataset's current record moves the selection (to none
// when the model's row order does not show that record).
#include <QPointer>
#include <QTableView>
#include <vector>

#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/DataSource.h"

namespace dataset {

class TGridTitles;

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

  // Column titles that can be clicked (TitleClick); off by default.
  void SetTitleClick(bool on);
  // The arrow of an ordered column, at the top of its title; a column below 0 shows none.
  void SetSortMark(int column, bool ascending);
  int SortMarkColumn() const;
  bool SortMarkAscending() const;

 signals:
  void DblClick();
  // A click on the title of a column (only with SetTitleClick on).
  void TitleClick(int column);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Rebind();
  void ApplyWidths();
  void ShowDataSetRow(int record);
  void OnViewRowChanged(const QModelIndex& current);
  void OnSectionResized(int column, int oldSize, int newSize);

  QPointer<TDataSource> dataSource_;
  TDataSetModel* model_;
  TGridTitles* titles_;
  std::vector<TColumn> columns_;
  bool syncing_ = false;
};

}  // namespace dataset
