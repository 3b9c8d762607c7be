#include "platform/driver/SqlExpr.h"

#include <algorithm>

#include "platform/driver/Backend.h"
#include "platform/driver/firebird/FirebirdConnection.h"
#include "platform/driver/odbc/OdbcConnection.h"
#include "platform/sysutils/Exception.h"

namespace driver {

// ---------------------------------------------------------------------------------------------
// TSQLConnection

TSQLConnection::TSQLConnection(QObject* owner) : QObject(owner) {}

TSQLConnection::~TSQLConnection() {
  Close();
  for (TSQLQuery* q : queries_) q->connection_ = nullptr;
}

QString TSQLConnection::ParamValue(const QString& name) const { return ConnectionSettings(params_).Value(name); }

std::unique_ptr<BackendConnection> TSQLConnection::CreateBackend() const {
  if (driverName_.compare(QLatin1String("Interbase"), Qt::CaseInsensitive) == 0)
    return std::make_unique<fb::FirebirdConnection>(params_);
  if (driverName_.compare(QLatin1String("SQLServer"), Qt::CaseInsensitive) == 0)
    return std::make_unique<odbc::OdbcConnection>(params_);
  throw sysutils::EDatabaseError(QStringLiteral("Driver de banco de dados desconhecido: '%1'").arg(driverName_));
}

void TSQLConnection::Open() {
  if (backend_ != nullptr) return;
  std::unique_ptr<BackendConnection> backend = CreateBackend();
  backend->Open();
  backend_ = std::move(backend);
}

void TSQLConnection::Close() {
  if (backend_ == nullptr) return;
  emit BeforeDisconnect();
  for (TSQLQuery* q : queries_) q->ConnectionClosing();
  backend_->Close();
  backend_.reset();
}

bool TSQLConnection::Connected() const { return backend_ != nullptr; }

bool TSQLConnection::InTransaction() const { return backend_ != nullptr && backend_->InTransaction(); }

namespace {
[[noreturn]] void NotOpen() {
  throw sysutils::EDatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta"));
}
}  // namespace

void TSQLConnection::StartTransaction(TTransactionAccess access) {
  if (backend_ == nullptr) NotOpen();
  backend_->StartTransaction(access);
}

void TSQLConnection::Commit() {
  if (backend_ == nullptr) NotOpen();
  for (TSQLQuery* q : queries_) q->TransactionEnding();
  backend_->Commit();
}

void TSQLConnection::Rollback() {
  if (backend_ == nullptr) NotOpen();
  for (TSQLQuery* q : queries_) q->TransactionEnding();
  backend_->Rollback();
}

int TSQLConnection::SetOption(int option, int value) {
  optionCalls_.emplace_back(option, value);
  return 0;
}

QString TSQLConnection::HostName() const {
  if (backend_ != nullptr) return backend_->HostName();
  if (driverName_.compare(QLatin1String("Interbase"), Qt::CaseInsensitive) == 0)
    return fb::ParseDatabase(ParamValue(QStringLiteral("DataBase"))).host;
  return ParamValue(QStringLiteral("HostName"));
}

void TSQLConnection::Attach(TSQLQuery* query) { queries_.push_back(query); }

void TSQLConnection::Detach(TSQLQuery* query) {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

// ---------------------------------------------------------------------------------------------
// TSQLQuery

TSQLQuery::TSQLQuery(QObject* owner) : QObject(owner) {}

namespace {
// Statements a query keeps within one transaction besides its current one.
constexpr size_t kStatementsKept = 4;
}  // namespace

TSQLQuery::~TSQLQuery() {
  DropKept();
  cursor_.reset();
  if (connection_ != nullptr) connection_->Detach(this);
}

void TSQLQuery::SetSQLConnection(TSQLConnection* connection) {
  if (connection == connection_) return;
  DropKept();
  cursor_.reset();
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
  // The text is read again in the new connection's language.
  if (!sql_.isEmpty()) ParseParams();
}

void TSQLQuery::ParseParams() {
  if (connection_ != nullptr) params_.ParseSQL(sql_, connection_->Language());
  else params_.ParseSQL(sql_);
}

void TSQLQuery::SetSQL(const QString& sql) {
  if (cursor_ != nullptr && connection_ != nullptr && connection_->InTransaction()) {
    cursor_->Abandon();
    kept_.emplace(kept_.begin(), sql_, std::move(cursor_));
    if (kept_.size() > kStatementsKept) kept_.pop_back();
  }
  cursor_.reset();
  sql_ = sql;
  ParseParams();
  auto kept = std::find_if(kept_.begin(), kept_.end(), [&sql](const auto& k) { return k.first == sql; });
  if (kept != kept_.end()) {
    cursor_ = std::move(kept->second);
    kept_.erase(kept);
  }
}

void TSQLQuery::DropKept() noexcept { kept_.clear(); }

void TSQLQuery::ConnectionClosing() {
  DropKept();
  cursor_.reset();
}

void TSQLQuery::TransactionEnding() {
  DropKept();
  if (cursor_ != nullptr && cursor_->InExplicitTransaction()) cursor_->Abandon();
}

TSQLConnection& TSQLQuery::OpenConnection() {
  if (connection_ == nullptr)
    throw sysutils::EDatabaseError(QStringLiteral("A consulta '%1' não tem conexão com o banco de dados").arg(objectName()));
  // As with the platform's driver layer, a closed connection opens on demand.
  connection_->Open();
  return *connection_;
}

BackendCursor& TSQLQuery::Cursor(TSQLConnection& connection) {
  if (cursor_ == nullptr) cursor_ = connection.Backend()->CreateCursor(sql_);
  return *cursor_;
}

bool TSQLQuery::Active() const { return cursor_ != nullptr && cursor_->HasResult(); }

void TSQLQuery::Open() { OpenCursor(false); }

void TSQLQuery::OpenCursor(bool InfoQuery) {
  TSQLConnection& connection = OpenConnection();
  Close();
  Cursor(connection).Open(params_, InfoQuery);
}

int TSQLQuery::ExecSQL(bool ExecDirect) {
  // Statements are always prepared: the client needs it for the parameter description, and a
  // prepared statement is reused while the text stays the same.
  (void)ExecDirect;
  TSQLConnection& connection = OpenConnection();
  Close();
  return Cursor(connection).Execute(params_, countRows_);
}

TStatementInfo TSQLQuery::Describe() {
  TSQLConnection& connection = OpenConnection();
  return Cursor(connection).Describe();
}

void TSQLQuery::Close() {
  if (Active()) cursor_->Close();
}

int TSQLQuery::FieldCount() const { return cursor_ != nullptr ? static_cast<int>(cursor_->Columns().size()) : 0; }

const TColumnInfo& TSQLQuery::Column(int index) const {
  if (index < 0 || index >= FieldCount())
    throw sysutils::EDatabaseError(QStringLiteral("Índice de campo fora dos limites: %1").arg(index));
  return cursor_->Columns()[index];
}

int TSQLQuery::FieldIndex(const QString& name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (cursor_->Columns()[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TSQLQuery::Eof() const { return !Active() || cursor_->Eof(); }

void TSQLQuery::Next() {
  if (Active()) cursor_->Next();
}

const BackendCursor& TSQLQuery::Reading(int index) const {
  if (!Active()) throw sysutils::EDatabaseError(QStringLiteral("A consulta não está aberta"));
  if (cursor_->Eof()) throw sysutils::EDatabaseError(QStringLiteral("A consulta não tem registro atual"));
  if (index < 0 || index >= static_cast<int>(cursor_->Columns().size()))
    throw sysutils::EDatabaseError(QStringLiteral("Índice de campo fora dos limites: %1").arg(index));
  return *cursor_;
}

bool TSQLQuery::IsNull(int index) const { return Reading(index).IsNull(index); }
QString TSQLQuery::AsString(int index) const { return Reading(index).AsString(index); }
int64_t TSQLQuery::AsLargeInt(int index) const { return Reading(index).AsLargeInt(index); }
double TSQLQuery::AsFloat(int index) const { return Reading(index).AsFloat(index); }
double TSQLQuery::AsDateTime(int index) const { return Reading(index).AsDateTime(index); }
QByteArray TSQLQuery::AsBytes(int index) const { return Reading(index).AsBytes(index); }
void TSQLQuery::ReadText(int index, QString& out) const { Reading(index).ReadText(index, out); }

}  // namespace driver
