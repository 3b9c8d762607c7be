#include "dataaccess/UClassConexoes.h"

#include "platform/dataset/DBClient.h"
#include "platform/sysutils/Exception.h"

namespace dataaccess {

TConexao VetorConexoes[kQuantidadeConexoes];
int32_t ConexaoPadrao = 0;
bool ConexoesFinalizadas = false;

int32_t IndiceReal(int32_t indice) {
  if (indice < 0) indice = ConexaoPadrao;
  if (indice >= kQuantidadeConexoes)
    throw sysutils::EDatabaseError(QStringLiteral("Conexão %1 inexistente: use um índice de 0 a 8.").arg(indice));
  return indice;
}

void DefineConexaoPadrao(int32_t indice) { ConexaoPadrao = indice; }

void InicializaConexoes() {
  ConexaoPadrao = 0;
  for (TConexao& c : VetorConexoes) {
    c.SecaoQueries = std::make_unique<std::mutex>();
    c.SecaoPool = std::make_unique<std::mutex>();
    c.ServidorRemoto = nullptr;
    c.ConexaoSQL = nullptr;
    c.Queries = std::make_unique<std::vector<std::unique_ptr<TQueryInfo>>>();
    {
      std::lock_guard<std::mutex> lock(*c.SecaoPool);
      c.ContadorPool = 0;
    }
    {
      std::lock_guard<std::mutex> lock(*c.SecaoQueries);
      c.ContadorQueries = 0;
      c.QueriesAbertas = 0;
    }
  }
}

void FinalizaConexoes() {
  for (TConexao& c : VetorConexoes) {
    if (c.Queries) {
      for (auto& info : *c.Queries) info.reset();
      c.Queries.reset();
    }
  }
  for (TConexao& c : VetorConexoes) {
    c.SecaoQueries.reset();
    c.SecaoPool.reset();
  }
}

TQueryInfo* LocalizaQueryInfo(int32_t numero, int32_t indice) {
  if (ConexoesFinalizadas || indice < 0 || indice >= kQuantidadeConexoes) return nullptr;
  const auto& queries = VetorConexoes[indice].Queries;
  if (!queries) return nullptr;
  for (const auto& info : *queries)
    if (info->NumeroQuery == numero) return info.get();
  return nullptr;
}

void LiberaQueryInfo(int32_t numero, int32_t indice) {
  if (TQueryInfo* info = LocalizaQueryInfo(numero, indice)) {
    info->EmUso = false;
    info->ClientDataSet = nullptr;
    info->NomeClasseForm.clear();
  }
}

namespace {
TQueryInfo* PrimeiraLivre(TConexao& c) {
  for (auto& info : *c.Queries)
    if (!info->EmUso) return info.get();
  return nullptr;
}
}  // namespace

int32_t ObtemQueryLivre(int32_t indice) {
  TConexao& c = VetorConexoes[indice];
  if (!c.Queries) throw sysutils::EDatabaseError(QStringLiteral("O registro de conexões não está inicializado."));
  TQueryInfo* livre = PrimeiraLivre(c);
  if (!livre) {
    AmpliaPoolQueries(indice);
    livre = PrimeiraLivre(c);
  }
  if (!livre) throw sysutils::EDatabaseError(QStringLiteral("O servidor de aplicação não ofereceu novas queries."));
  livre->EmUso = true;
  return livre->NumeroQuery;
}

void AmpliaPoolQueries(int32_t indice) {
  TConexao& c = VetorConexoes[indice];
  if (!c.SecaoPool || !c.Queries) throw sysutils::EDatabaseError(QStringLiteral("O registro de conexões não está inicializado."));
  std::lock_guard<std::mutex> lock(*c.SecaoPool);
  if (!c.ServidorRemoto)
    throw sysutils::EDatabaseError(
        QStringLiteral("A conexão %1 trabalha com servidor de aplicação, mas nenhum servidor de aplicação está conectado.")
            .arg(c.Parametros.NomeConexao));
  c.ServidorRemoto->Invoke(QStringLiteral("IFlushQuery"), {QVariant(kTamanhoAmpliacaoPool)});
  for (int i = 0; i < kTamanhoAmpliacaoPool; ++i) {
    auto info = std::make_unique<TQueryInfo>();
    info->NumeroQuery = ++c.ContadorPool;
    c.Queries->push_back(std::move(info));
  }
}

void IniciaRegistroConexoes() {
  DefineConexaoPadrao(0);
  ConexoesFinalizadas = false;
  InicializaConexoes();
}

void EncerraRegistroConexoes() {
  FinalizaConexoes();
  ConexoesFinalizadas = true;
  for (TConexao& c : VetorConexoes) c.Parametros = TParametrosConexao();
}

}  // namespace dataaccess
