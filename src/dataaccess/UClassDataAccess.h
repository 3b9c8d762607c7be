#pragma once
// The query and client-dataset classes through which every window reaches the database. A window
// obtains a client dataset bound to a connection slot (CriaClientDataSet), runs its statements
// through it and gives it back when it is destroyed (LiberaClientDataSet). Failures of opening a
// cursor, executing a statement and executing a command go to the failure handling.
#include <QObject>
#include <QString>

#include "platform/dataset/DBClient.h"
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

// Component names of the local query and provider of number n in a slot.
QString NomeQuery(int indice, int numero);
QString NomeProvider(int indice, int numero);

}  // namespace dataaccess
