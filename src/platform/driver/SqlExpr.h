#pragma once
// The database driver layer: TSQLConnection (driver settings, parameter lines, open/close,
// transactions) and TSQLQuery (named parameters, cursors, execution). The driver name picks the
// back end: "Interbase" talks to Firebird through its object-oriented client API, "SQLServer" to
// ODBC with the FreeTDS driver. The Windows library names of the settings are kept as given and
// never loaded.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "platform/driver/DB.h"

namespace driver {

class BackendConnection;
class BackendCursor;
class TSQLQuery;

class TSQLConnection : public QObject {
  Q_OBJECT
 public:
  explicit TSQLConnection(QObject* owner = nullptr);
  ~TSQLConnection() override;

  QString DriverName() const { return driverName_; }
  void SetDriverName(const QString& v) { driverName_ = v; }
  // The SQL of the back end that the driver name picks.
  SqlLanguage Language() const { return LanguageOfDriver(driverName_); }
  QString GetDriverFunc() const { return getDriverFunc_; }
  void SetGetDriverFunc(const QString& v) { getDriverFunc_ = v; }
  QString LibraryName() const { return libraryName_; }
  void SetLibraryName(const QString& v) { libraryName_ = v; }
  QString VendorLib() const { return vendorLib_; }
  void SetVendorLib(const QString& v) { vendorLib_ = v; }
  // Parameter lines "Name=Value".
  QStringList& Params() { return params_; }
  const QStringList& Params() const { return params_; }
  // The value of a parameter line, or empty.
  QString ParamValue(const QString& name) const;
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool v) { loginPrompt_ = v; }

  // Opens the connection with the driver settings and lines; raises EDatabaseError with the
  // driver's whole message (never the password) when the server refuses or cannot be reached.
  void Open();
  // Closes the connection; open cursors of its queries are closed, an open transaction is rolled
  // back. Closing a connection whose attachment is already dead detaches it quietly.
  void Close();
  bool Connected() const;
  void SetConnected(bool connected) { connected ? Open() : Close(); }

  bool InTransaction() const;
  // Starts the explicit transaction, read-write unless asked for a read-only one; the isolation
  // and lock waits are the connection's own either way.
  void StartTransaction(TTransactionAccess access = TTransactionAccess::taReadWrite);
  void Commit();
  void Rollback();

  // The driver option call on the open connection. These back ends know no options: the call is
  // recorded and answers 0.
  int SetOption(int option, int value);
  const std::vector<std::pair<int, int>>& OptionCalls() const { return optionCalls_; }

  // The host of the connection as error texts name it ("localhost" for a local file).
  QString HostName() const;

  BackendConnection* Backend() const { return backend_.get(); }

 signals:
  void BeforeDisconnect();

 private:
  friend class TSQLQuery;
  void Attach(TSQLQuery* query);
  void Detach(TSQLQuery* query);

  QString driverName_, getDriverFunc_, libraryName_, vendorLib_;
  QStringList params_;
  bool loginPrompt_ = true;
  std::unique_ptr<BackendConnection> backend_;
  std::vector<std::pair<int, int>> optionCalls_;
  std::vector<TSQLQuery*> queries_;

  std::unique_ptr<BackendConnection> CreateBackend() const;
};

class TSQLQuery : public QObject {
  Q_OBJECT
 public:
  explicit TSQLQuery(QObject* owner = nullptr);
  ~TSQLQuery() override;

  TSQLConnection* SQLConnection() const { return connection_; }
  void SetSQLConnection(TSQLConnection* connection);

  // The statement text; setting it closes the query and re-reads the parameter names.
  const QString& SQL() const { return sql_; }
  void SetSQL(const QString& sql);
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }

  // Opens the cursor (OpenCursor(false)) positioned on the first row.
  void Open();
  // Ends the result; a transaction of the query's own is committed (its failure raises).
  void Close();
  bool Active() const;

  // Runs the statement; answers the number of rows affected, or -1 when CountRowsAffected is off.
  // Outside an explicit transaction the statement runs in a transaction of its own that is
  // committed (a failed commit is an error).
  virtual int ExecSQL(bool ExecDirect = false);
  // Whether ExecSQL asks the server for the rows affected (on by default). A caller that drops the
  // count turns it off: on Firebird the count is a call of its own, over a network a round trip.
  bool CountRowsAffected() const { return countRows_; }
  void SetCountRowsAffected(bool count) { countRows_ = count; }

  // Prepares the statement text without running it (outside an explicit transaction, in a short
  // transaction of its own that changes nothing) and tells its kind, its result columns and its
  // parameters. An open result stays open.
  TStatementInfo Describe();

  // The result columns (known once the statement has been prepared) and the current row. Reading
  // needs a current row: an open result not at its end.
  int FieldCount() const;
  const TColumnInfo& Column(int index) const;
  int FieldIndex(const QString& name) const;  // without regard to case; -1 when absent
  bool Eof() const;
  void Next();
  bool IsNull(int index) const;
  QString AsString(int index) const;      // NULL: empty text
  int64_t AsLargeInt(int index) const;    // NULL: 0
  double AsFloat(int index) const;        // NULL: 0
  double AsDateTime(int index) const;     // days since 30/12/1899; NULL: 0
  QByteArray AsBytes(int index) const;    // blobs and raw text; NULL: empty
  // AsString into `out`, reusing its room (reading many rows allocates nothing per text).
  void ReadText(int index, QString& out) const;

 protected:
  // Runs the select and positions on its first row. InfoQuery: only the column information is
  // wanted.
  virtual void OpenCursor(bool InfoQuery);

 private:
  friend class TSQLConnection;
  // The connection closes or its transaction ends: the result goes, quietly.
  void ConnectionClosing();
  void TransactionEnding();
  TSQLConnection& OpenConnection();
  BackendCursor& Cursor(TSQLConnection& connection);
  const BackendCursor& Reading(int index) const;

  // Drops the statements kept for the transaction.
  void DropKept() noexcept;
  // The parameters of the text: in the connection's language, or in either without a connection.
  void ParseParams();

  TSQLConnection* connection_ = nullptr;
  QString sql_;
  TParams params_;
  bool countRows_ = true;
  std::unique_ptr<BackendCursor> cursor_;
  // Statements prepared earlier in the connection's explicit transaction, most recent first, so
  // that a text set again before the transaction ends is not prepared again (a save alternates a
  // few texts many times). They go when the transaction ends: no prepared statement outlives it.
  std::vector<std::pair<QString, std::unique_ptr<BackendCursor>>> kept_;
};

}  // namespace driver
