#pragma once
// The query and client-dataset classes through which every window reaches the database. A window
// obtains a client dataset bound to a connection slot (CriaClientDataSet), runs its statements
// through it and gives it back when it is destroyed (LiberaClientDataSet). Failures of opening a
// cursor, executing a statement and executing a command go to the failure handling.
#include <QObject>
#include <QString>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/Provider.h"
#include "platform/driver/SqlExpr.h"

namespace dataaccess {

class TSQLQueryZorv : public driver::TSQLQuery {
  Q_OBJECT
 public:
  explicit TSQLQueryZorv(QObject* owner = nullptr) : driver::TSQLQuery(owner) {}
  int ExecSQL(bool ExecDirect = false) override;

 protected:
  void OpenCursor(bool InfoQuery) override;
};

class TClientDataSetZorv : public dataset::TClientDataSet {
  Q_OBJECT
 public:
  explicit TClientDataSetZorv(QObject* owner = nullptr) : dataset::TClientDataSet(owner) {}

 protected:
  void DoExecute(driver::TParams& params) override;
};

// The provider of a local query. A lost connection met after the query's cursor was opened (while
// its rows are read or its own transaction ends) is recovered for the whole read, as a failed
// open is; once the user chose to close the system the read ends quietly (EAbort) instead of
// reporting the missing cursor.
class TDataSetProviderZorv : public dataset::TDataSetProvider {
  Q_OBJECT
 public:
  explicit TDataSetProviderZorv(QObject* owner = nullptr) : dataset::TDataSetProvider(owner) {}
  dataset::TDataPacket GetRecords(const QString& commandText, const driver::TParams& params) override;
};

// The provider options of every local provider: poIncFieldProps, poAutoRefresh,
// poPropogateChanges, poAllowCommandText, poRetainServerOrder.
constexpr int kOpcoesProvider = 30724;

// A new closed client dataset owned by the window and bound to the slot (below 0: the default).
TClientDataSetZorv* CriaClientDataSet(QObject* owner, int indice);
// Releases the client dataset with its query and provider and destroys it; the index must be the
// one used at creation.
void LiberaClientDataSet(dataset::TClientDataSet* clientDataSet, int indice);
void AssociaClientDataSet(QObject* owner, dataset::TClientDataSet* clientDataSet, int indice);
int CriaQuery(QObject* owner, int indice);
int AssociaQueryServidor(dataset::TClientDataSet* clientDataSet, int indice);

// The SQL connection on which a client dataset's statements run (its local query's); none for a
// client dataset of an application server.
driver::TSQLConnection* ConexaoDoClientDataSet(const dataset::TClientDataSet* clientDataSet);

// Component names of the local query and provider of number n in a slot.
QString NomeQuery(int indice, int numero);
QString NomeProvider(int indice, int numero);

}  // namespace dataaccess
