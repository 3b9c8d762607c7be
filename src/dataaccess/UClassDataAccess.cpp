#include "dataaccess/UClassDataAccess.h"

#include <mutex>

#include "dataaccess/UClassConexoes.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/ui/Application.h"

namespace dataaccess {

namespace {

// The window's class name as the bookkeeping shows it, without namespaces.
QString NomeClasse(const QObject* owner) {
  if (!owner) return QString();
  QString name = QString::fromLatin1(owner->metaObject()->className());
  int sep = name.lastIndexOf(QLatin1String("::"));
  return sep >= 0 ? name.mid(sep + 2) : name;
}

}  // namespace

QString NomeQuery(int indice, int numero) { return QStringLiteral("_sql%1_%2").arg(indice).arg(numero); }

QString NomeProvider(int indice, int numero) { return QStringLiteral("_dsp%1_%2").arg(indice).arg(numero); }

int TSQLQueryZorv::ExecSQL(bool ExecDirect) {
  int result = 0;
  try {
    result = driver::TSQLQuery::ExecSQL(ExecDirect);
  } catch (const sysutils::Exception& erro) {
    TrataErroBanco(erro, parent(), SQLConnection(), [&] { result = driver::TSQLQuery::ExecSQL(ExecDirect); });
  }
  return result;
}

void TSQLQueryZorv::OpenCursor(bool InfoQuery) {
  try {
    driver::TSQLQuery::OpenCursor(InfoQuery);
  } catch (const sysutils::Exception& erro) {
    TrataErroBanco(erro, parent(), SQLConnection(), [&] { driver::TSQLQuery::OpenCursor(InfoQuery); });
  }
}

void TClientDataSetZorv::DoExecute(driver::TParams& params) {
  try {
    dataset::TClientDataSet::DoExecute(params);
  } catch (const sysutils::Exception& erro) {
    // The connection is the one of this client dataset's local query on the default slot. A client
    // dataset of another slot or of the application server has no such query: its error goes on
    // untouched, since there is no connection here that could be tested or reopened.
    QObject* owner = parent();
    auto* query = owner ? owner->findChild<driver::TSQLQuery*>(NomeQuery(ConexaoPadrao, Tag()), Qt::FindDirectChildrenOnly)
                        : nullptr;
    if (!query || !query->SQLConnection()) throw;
    TrataErroBanco(erro, owner, query->SQLConnection(), [&] { dataset::TClientDataSet::DoExecute(params); });
  }
}

dataset::TDataPacket TDataSetProviderZorv::GetRecords(const QString& commandText, const driver::TParams& params) {
  try {
    return dataset::TDataSetProvider::GetRecords(commandText, params);
  } catch (const sysutils::EAbort&) {
    throw;
  } catch (const sysutils::Exception& erro) {
    // The query came back without a cursor because the user closed the system.
    if (FechamentoPedido()) throw sysutils::EAbort();
    driver::TSQLConnection* conexao = DataSet() ? DataSet()->SQLConnection() : nullptr;
    // Inside a transaction the read is part of a larger work, which recovers as a whole.
    if (!ErroDeConexao(erro) || !conexao || conexao->InTransaction()) throw;
    dataset::TDataPacket pacote;
    TrataErroBanco(erro, parent(), conexao,
                   [&] { pacote = dataset::TDataSetProvider::GetRecords(commandText, params); });
    if (pacote.IsNull()) throw sysutils::EAbort();
    return pacote;
  }
}

driver::TSQLConnection* ConexaoDoClientDataSet(const dataset::TClientDataSet* clientDataSet) {
  QObject* owner = clientDataSet ? clientDataSet->parent() : nullptr;
  if (!owner) return nullptr;
  auto* provider = owner->findChild<dataset::TDataSetProvider*>(clientDataSet->ProviderName(), Qt::FindDirectChildrenOnly);
  return provider && provider->DataSet() ? provider->DataSet()->SQLConnection() : nullptr;
}

TClientDataSetZorv* CriaClientDataSet(QObject* owner, int indice) {
  indice = IndiceReal(indice);
  auto* clientDataSet = new TClientDataSetZorv(owner);
  try {
    AssociaClientDataSet(owner, clientDataSet, indice);
  } catch (...) {
    delete clientDataSet;
    throw;
  }
  return clientDataSet;
}

void AssociaClientDataSet(QObject* owner, dataset::TClientDataSet* clientDataSet, int indice) {
  indice = IndiceReal(indice);
  TConexao& slot = VetorConexoes[indice];
  // A multi-tier slot works through its application server. Start-up always connects directly and
  // never gives the slot a server: such a slot is then used like a direct one, on its connection.
  const bool pooled = slot.Parametros.FlagMultiCamada && slot.ServidorRemoto;
  const int n = pooled ? AssociaQueryServidor(clientDataSet, indice) : CriaQuery(owner, indice);
  if (n < 0)
    throw sysutils::EDatabaseError(QStringLiteral("Não foi possível instanciar uam nova query 'ZorvSvr.AssociaClientServApp(") +
                                   (owner ? owner->objectName() : QString()) + QStringLiteral(", ") +
                                   clientDataSet->objectName() + QStringLiteral(")'"));
  if (TQueryInfo* info = LocalizaQueryInfo(n, indice)) info->ClientDataSet = clientDataSet;
  clientDataSet->SetProviderName(pooled ? QStringLiteral("_dsp%1").arg(n) : NomeProvider(indice, n));
  clientDataSet->SetTag(n);
}

int CriaQuery(QObject* owner, int indice) {
  indice = IndiceReal(indice);
  TConexao& slot = VetorConexoes[indice];
  if (!slot.SecaoQueries || !slot.Queries)
    throw sysutils::EDatabaseError(QStringLiteral("O registro de conexões não está inicializado."));
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(*slot.SecaoQueries);
    n = slot.ContadorQueries + 1;
    slot.ContadorQueries = n;
    slot.QueriesAbertas += 1;
    auto info = std::make_unique<TQueryInfo>();
    info->NumeroQuery = n;
    info->EmUso = true;
    info->NomeClasseForm = NomeClasse(owner);
    slot.Queries->push_back(std::move(info));
  }
  auto* query = new TSQLQueryZorv(owner);
  query->setObjectName(NomeQuery(indice, n));
  query->SetSQLConnection(slot.ConexaoSQL);
  auto* provider = new TDataSetProviderZorv(owner);
  provider->setObjectName(NomeProvider(indice, n));
  provider->SetDataSet(query);
  provider->SetOptions(kOpcoesProvider);
  provider->SetUpdateMode(dataset::TUpdateMode::upWhereChanged);
  return n;
}

int AssociaQueryServidor(dataset::TClientDataSet* clientDataSet, int indice) {
  indice = IndiceReal(indice);
  const int n = ObtemQueryLivre(indice);
  if (TQueryInfo* info = LocalizaQueryInfo(n, indice)) info->ClientDataSet = clientDataSet;
  clientDataSet->SetRemoteServer(VetorConexoes[indice].ServidorRemoto);
  return n;
}

void LiberaClientDataSet(dataset::TClientDataSet* clientDataSet, int indice) {
  if (!clientDataSet || clientDataSet->Tag() <= 0) return;
  indice = IndiceReal(indice);
  const int n = clientDataSet->Tag();
  if (clientDataSet->RemoteServer()) {
    LiberaQueryInfo(n, indice);
  } else {
    if (QObject* owner = clientDataSet->parent()) {
      delete owner->findChild<QObject*>(NomeQuery(indice, n), Qt::FindDirectChildrenOnly);
      delete owner->findChild<QObject*>(NomeProvider(indice, n), Qt::FindDirectChildrenOnly);
    }
    LiberaQueryInfo(n, indice);
    VetorConexoes[indice].QueriesAbertas -= 1;
  }
  delete clientDataSet;
}

}  // namespace dataaccess
