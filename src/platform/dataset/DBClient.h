#pragma once
// TClientDataSet: an in-memory table with a cursor, field access, editing, copying of its whole
// content and saving to a data packet file. Its rows come from a provider: opening asks the
// provider for the rows of the command text, executing hands the command text and the params to
// it. The provider is found by ProviderName among the components of the dataset's owner (its
// QObject parent) or, with a remote server set, through that server.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/Fields.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/driver/DB.h"

namespace dataset {

// What a client dataset asks of a provider. TDataSetProvider is the one on a driver query.
class TCustomProvider : public QObject {
  Q_OBJECT
 public:
  explicit TCustomProvider(QObject* owner = nullptr) : QObject(owner) {}
  // The rows of the command (of the provider's own statement when the text is empty).
  virtual TDataPacket GetRecords(const QString& commandText, const driver::TParams& params) = 0;
  // Runs the command without a result.
  virtual void Execute(const QString& commandText, const driver::TParams& params) = 0;
};

// An application server reached through a late-bound interface.
class TCustomRemoteServer : public QObject {
  Q_OBJECT
 public:
  explicit TCustomRemoteServer(QObject* owner = nullptr) : QObject(owner) {}
  // A call of the server's interface by name ("IFlushQuery" with the number of providers wanted).
  virtual QVariant Invoke(const QString& method, const QVariantList& args) = 0;
  // The server's provider of that name, or nullptr. An implementation may answer a derived
  // provider type (TDataSetProvider*).
  virtual TCustomProvider* FindProvider(const QString& name) = 0;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TClientDataSet : public QObject {
  Q_OBJECT
 public:
  explicit TClientDataSet(QObject* owner = nullptr);
  ~TClientDataSet() override;

  // ---- Command and provider ----
  const QString& CommandText() const { return commandText_; }
  // Also re-reads the parameter names of the text, keeping the values of those that stay.
  void SetCommandText(const QString& text);
  driver::TParams& Params() { return params_; }
  const driver::TParams& Params() const { return params_; }
  const QString& ProviderName() const { return providerName_; }
  void SetProviderName(const QString& name) { providerName_ = name; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
  void SetRemoteServer(TCustomRemoteServer* server) { remoteServer_ = server; }

  // ---- Opening and executing ----
  // Asks the provider for the rows of the command text; nothing happens when already open.
  void Open();
  // Drops the rows and the fields; the field definitions stay.
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }
  // Runs the command text with the params through the provider (DoExecute).
  void Execute();

  // ---- Cursor ----
  bool IsEmpty() const;
  int RecordCount() const { return table_ ? table_->RowCount() : 0; }
  // 1-based number of the current record; 0 when there is none.
  int RecNo() const;
  // Moves to a record by its number; a number outside the records is ignored.
  void SetRecNo(int recNo);
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }

  // ---- Fields ----
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(index).get(); }
  // Without regard to letter case. FieldByName raises EDatabaseError "Campo 'x' não encontrado".
  TField* FindField(const QString& name) const;
  TField* FieldByName(const QString& name) const;
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  // A new empty table with the field definitions (raises EDBClient for unusable definitions).
  void CreateDataSet();

  // ---- Editing ----
  // Moving, appending, saving or locating posts a changed record first (and drops an unchanged
  // appended one), as the platform does.
  void Append();
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current record; the next one (the last, when the last was deleted) becomes current.
  void Delete();
  bool Modified() const { return modified_; }
  // Moves to the first record whose field reads exactly as the text (letter case counts).
  bool Locate(const QString& fieldName, const QString& text);
  // Removes every record; the fields stay.
  void EmptyDataSet();

  // ---- Whole content ----
  // The posted content (null when closed). Adopting it elsewhere shares the rows until either
  // side changes them.
  TDataPacket Data() const { return TDataPacket(table_); }
  // Replaces the structure and the rows (a null packet closes the dataset).
  void SetData(const TDataPacket& data);
  void SetData(const TClientDataSet& source) { SetData(source.Data()); }
  // The data packet file; see PacketFile.h. Saving writes the engine's binary layout unless told
  // otherwise; loading reads either layout. A failed load or save leaves everything as it was.
  void SaveToFile(const QString& fileName, TPacketLayout layout = TPacketLayout::Binary);
  void LoadFromFile(const QString& fileName);

  // A stored record's field as text, without moving the cursor (grids draw with it).
  QString CellText(int row, int field) const;

 signals:
  // The structure or all the rows changed (open, close, create, copy, load, empty).
  void ContentReset();
  void RowInserted(int row);
  void RowRemoved(int row);
  void RowChanged(int row);
  // 0-based; -1 when there is no current record.
  void CurrentRowChanged(int row);

 protected:
  // The step of Execute that hands the command text and the params to the provider.
  virtual void DoExecute(driver::TParams& params);
  // The provider by ProviderName (or through the remote server); raises EDBClient when missing.
  TCustomProvider* Provider() const;

 private:
  friend class TField;
  CellView CurrentView(int field) const;
  void StoreCurrent(int field, Cell cell);
  void CheckActive() const;
  void CheckBrowseMode();
  void Adopt(std::shared_ptr<Table> table);
  Table& MutableTable();
  void MoveTo(int row, bool eof, bool bof);

  QString commandText_;
  QString providerName_;
  int tag_ = 0;
  QPointer<TCustomRemoteServer> remoteServer_;
  driver::TParams params_;
  TFieldDefs fieldDefs_;

  std::shared_ptr<Table> table_;
  std::vector<std::unique_ptr<TField>> fields_;
  TDataSetState state_ = TDataSetState::dsInactive;
  int cursor_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  std::vector<Cell> editBuffer_;
  bool modified_ = false;
};

}  // namespace dataset
