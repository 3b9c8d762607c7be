/*
 * Connects a field to the record its dataset is on: the field keeps no value, asks the dataset for
 * a view at each read, and hands it a converted cell at each write.
 */
#include "platform/dataset/Fields.h"

#include "platform/dataset/DBClient.h"

namespace dataset {

CellView TField::View() const { return owner_.CurrentView(index_); }

void TField::Store(Cell cell) { owner_.StoreCurrent(index_, std::move(cell)); }

// The conversion runs before Store, so a refused value never reaches the dataset.
void TField::SetAsString(const QString& value) { Store(WriteString(def_, value)); }
void TField::SetAsInteger(int32_t value) { Store(WriteLargeInt(def_, value)); }
void TField::SetAsLargeInt(int64_t value) { Store(WriteLargeInt(def_, value)); }
void TField::SetAsFloat(double value) { Store(WriteFloat(def_, value)); }
void TField::SetAsDateTime(double value) { Store(WriteDateTime(def_, value)); }
void TField::SetAsBoolean(bool value) { Store(WriteBoolean(def_, value)); }
void TField::SetAsBytes(const QByteArray& value) { Store(WriteBytes(def_, value)); }
void TField::Clear() { Store(Cell()); }

}  // namespace dataset
