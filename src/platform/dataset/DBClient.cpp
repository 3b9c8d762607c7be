#include "platform/dataset/DBClient.h"

#include <cstring>

#include "platform/dataset/packet/PacketFile.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

using sysutils::EDatabaseError;
using sysutils::EDBClient;

TClientDataSet::TClientDataSet(QObject* owner) : QObject(owner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetCommandText(const QString& text) {
  commandText_ = text;
  params_.ParseSQL(text);
}

// ---- Provider ----

TCustomProvider* TClientDataSet::Provider() const {
  if (providerName_.isEmpty()) throw EDBClient(QStringLiteral("Provedor de dados ou pacote de dados ausente"));
  TCustomProvider* found = nullptr;
  if (remoteServer_) {
    found = remoteServer_->FindProvider(providerName_);
  } else if (QObject* owner = parent()) {
    // Component names are compared without regard to letter case, as the platform does.
    for (QObject* child : owner->children()) {
      auto* provider = qobject_cast<TCustomProvider*>(child);
      if (provider && provider->objectName().compare(providerName_, Qt::CaseInsensitive) == 0) {
        found = provider;
        break;
      }
    }
  }
  if (!found) throw EDBClient(QStringLiteral("Provedor '%1' não encontrado").arg(providerName_));
  return found;
}

void TClientDataSet::Open() {
  if (Active()) return;
  TDataPacket packet = Provider()->GetRecords(commandText_, params_);
  if (packet.IsNull()) throw EDBClient(QStringLiteral("O provedor '%1' não devolveu dados").arg(providerName_));
  Adopt(packet.Shared());
}

void TClientDataSet::Close() {
  if (!Active()) return;
  state_ = TDataSetState::dsInactive;
  editBuffer_.clear();
  modified_ = false;
  fields_.clear();
  table_.reset();
  cursor_ = -1;
  eof_ = bof_ = true;
  emit ContentReset();
  emit CurrentRowChanged(-1);
}

void TClientDataSet::Execute() { DoExecute(params_); }

void TClientDataSet::DoExecute(driver::TParams& params) { Provider()->Execute(commandText_, params); }

// ---- Content ----

void TClientDataSet::Adopt(std::shared_ptr<Table> table) {
  state_ = TDataSetState::dsBrowse;
  editBuffer_.clear();
  modified_ = false;
  table_ = std::move(table);
  fieldDefs_.Assign(table_->Defs());
  fields_.clear();
  fields_.reserve(table_->Defs().size());
  for (size_t i = 0; i < table_->Defs().size(); ++i)
    fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), table_->Defs()[i]));
  const bool empty = table_->RowCount() == 0;
  cursor_ = empty ? -1 : 0;
  eof_ = empty;
  bof_ = true;
  emit ContentReset();
  emit CurrentRowChanged(cursor_);
}

Table& TClientDataSet::MutableTable() {
  // Rows shared with another dataset or packet are copied before the first change.
  if (table_.use_count() > 1) table_ = std::make_shared<Table>(*table_);
  return *table_;
}

void TClientDataSet::CreateDataSet() {
  CheckFieldDefs(fieldDefs_.Items());
  Adopt(std::make_shared<Table>(fieldDefs_.Items()));
}

void TClientDataSet::SetData(const TDataPacket& data) {
  if (data.IsNull()) {
    Close();
    return;
  }
  Adopt(data.Shared());
}

void TClientDataSet::SaveToFile(const QString& fileName, TPacketLayout layout) {
  CheckActive();
  CheckBrowseMode();
  WritePacketFile(*table_, fileName, layout);
}

void TClientDataSet::LoadFromFile(const QString& fileName) {
  // Read and checked completely before anything here changes.
  std::shared_ptr<Table> table = ReadPacketFile(fileName);
  Adopt(std::move(table));
}

QString TClientDataSet::CellText(int row, int field) const {
  if (!table_ || row < 0 || row >= table_->RowCount() || field < 0 || field >= FieldCount()) return QString();
  return ReadString(table_->Defs()[field], ViewStored(table_->Layout(), table_->Row(row), field));
}

// ---- Cursor ----

void TClientDataSet::CheckActive() const {
  if (!Active())
    throw EDatabaseError(QStringLiteral("Não é possível executar esta operação em um conjunto de dados fechado"));
}

void TClientDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    if (modified_) Post();
    else Cancel();
  }
}

void TClientDataSet::MoveTo(int row, bool eof, bool bof) {
  eof_ = eof;
  bof_ = bof;
  if (row == cursor_) return;
  cursor_ = row;
  emit CurrentRowChanged(cursor_);
}

bool TClientDataSet::IsEmpty() const { return RecordCount() == 0 && state_ != TDataSetState::dsInsert; }

int TClientDataSet::RecNo() const {
  if (state_ == TDataSetState::dsInsert) return RecordCount() + 1;
  return cursor_ + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (recNo < 1 || recNo > RecordCount()) return;
  MoveTo(recNo - 1, false, false);
}

void TClientDataSet::First() {
  CheckBrowseMode();
  const bool empty = RecordCount() == 0;
  MoveTo(empty ? -1 : 0, empty, true);
}

void TClientDataSet::Next() {
  CheckBrowseMode();
  if (cursor_ + 1 < RecordCount()) MoveTo(cursor_ + 1, false, false);
  else MoveTo(cursor_, true, RecordCount() == 0);
}

void TClientDataSet::Prior() {
  CheckBrowseMode();
  if (cursor_ > 0) MoveTo(cursor_ - 1, false, false);
  else MoveTo(cursor_, RecordCount() == 0, true);
}

void TClientDataSet::Last() {
  CheckBrowseMode();
  const int count = RecordCount();
  MoveTo(count - 1, true, count == 0);
}

// ---- Fields ----

TField* TClientDataSet::FindField(const QString& name) const {
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return f;
  throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
}

CellView TClientDataSet::CurrentView(int field) const {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return ViewCell(editBuffer_[field]);
  if (!table_ || cursor_ < 0) return CellView();
  return ViewStored(table_->Layout(), table_->Row(cursor_), field);
}

void TClientDataSet::StoreCurrent(int field, Cell cell) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    throw EDatabaseError(QStringLiteral("O conjunto de dados não está em modo de edição ou inclusão"));
  editBuffer_[field] = std::move(cell);
  modified_ = true;
}

// ---- Editing ----

void TClientDataSet::Append() {
  CheckBrowseMode();
  editBuffer_.assign(fields_.size(), Cell());
  modified_ = false;
  state_ = TDataSetState::dsInsert;
}

void TClientDataSet::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (cursor_ < 0) {
    Append();
    return;
  }
  editBuffer_.clear();
  editBuffer_.reserve(fields_.size());
  const char* row = table_->Row(cursor_);
  for (int f = 0; f < FieldCount(); ++f) editBuffer_.push_back(ToCell(ViewStored(table_->Layout(), row, f)));
  modified_ = false;
  state_ = TDataSetState::dsEdit;
}

void TClientDataSet::Post() {
  CheckActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Table& table = MutableTable();
  RowBuilder row(table.Layout());
  row.Begin();
  for (int f = 0; f < FieldCount(); ++f) {
    const Cell& c = editBuffer_[f];
    if (c.null) continue;
    switch (table.Layout().Kind(f)) {
      case StorageKind::Int16: row.SetInt16(f, static_cast<int16_t>(c.i)); break;
      case StorageKind::Int32: row.SetInt32(f, static_cast<int32_t>(c.i)); break;
      case StorageKind::Int64:
      case StorageKind::Scaled: row.SetInt64(f, c.i); break;
      case StorageKind::Bool: row.SetBool(f, c.i != 0); break;
      case StorageKind::Double: row.SetDouble(f, c.d); break;
      case StorageKind::Var: row.SetBytes(f, c.bytes.constData(), c.bytes.size()); break;
    }
  }
  row.Finish();
  const bool inserting = state_ == TDataSetState::dsInsert;
  if (inserting) table.AppendRow(row.Data(), row.Length());
  else table.ReplaceRow(cursor_, row.Data(), row.Length());
  state_ = TDataSetState::dsBrowse;
  editBuffer_.clear();
  modified_ = false;
  if (inserting) {
    emit RowInserted(table.RowCount() - 1);
    MoveTo(table.RowCount() - 1, false, false);
  } else {
    emit RowChanged(cursor_);
  }
}

void TClientDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  state_ = TDataSetState::dsBrowse;
  editBuffer_.clear();
  modified_ = false;
}

void TClientDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  if (cursor_ < 0)
    throw EDatabaseError(QStringLiteral("Não é possível executar esta operação em um conjunto de dados vazio"));
  const int removed = cursor_;
  MutableTable().RemoveRow(removed);
  const int count = RecordCount();
  // The removed record's successor takes its number; without one, the new last record.
  cursor_ = removed < count ? removed : count - 1;
  eof_ = removed >= count;
  bof_ = count == 0;
  emit RowRemoved(removed);
  emit CurrentRowChanged(cursor_);
}

bool TClientDataSet::Locate(const QString& fieldName, const QString& text) {
  CheckBrowseMode();
  const TField* field = FieldByName(fieldName);
  const int f = field->Index();
  const TFieldDef& def = field->Def();
  const RowLayout& layout = table_->Layout();
  const bool byBytes = def.DataType() == TFieldType::ftString || def.DataType() == TFieldType::ftMemo;
  const QByteArray wanted = byBytes ? text.toUtf8() : QByteArray();
  for (int r = 0; r < table_->RowCount(); ++r) {
    const CellView v = ViewStored(layout, table_->Row(r), f);
    const bool match = byBytes ? v.n == wanted.size() && (v.n == 0 || std::memcmp(v.p, wanted.constData(), v.n) == 0)
                               : ReadString(def, v) == text;
    if (match) {
      MoveTo(r, false, false);
      return true;
    }
  }
  return false;
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  if (table_.use_count() > 1) table_ = std::make_shared<Table>(table_->Defs());
  else table_->RemoveAllRows();
  cursor_ = -1;
  eof_ = bof_ = true;
  emit ContentReset();
  emit CurrentRowChanged(-1);
}

}  // namespace dataset
