#pragma once
// TDataSource links a client dataset to the grids that show it.
#include <QObject>
#include <QPointer>

#include "platform/dataset/DBClient.h"

namespace dataset {

class TDataSource : public QObject {
  Q_OBJECT
 public:
  explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}
  TClientDataSet* DataSet() const { return dataSet_; }
  // Binding (again, even to the same dataset) makes the grids show it afresh.
  void SetDataSet(TClientDataSet* dataSet) {
    dataSet_ = dataSet;
    emit DataSetChanged();
  }

 signals:
  void DataSetChanged();

 private:
  QPointer<TClientDataSet> dataSet_;
};

}  // namespace dataset
