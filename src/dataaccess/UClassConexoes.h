#pragma once
// The connection slot registry: up to nine connections (slots 0 to 8), the bookkeeping of every
// query the data access layer creates on a slot, and two locks per slot. Every call comes from the
// user-interface thread; the locks guard the numbering of local queries and the growth of the pool
// of application-server queries, and are never held together.
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace driver {
class TSQLConnection;
}
namespace dataset {
class TClientDataSet;
class TCustomRemoteServer;
}  // namespace dataset

namespace dataaccess {

constexpr int kQuantidadeConexoes = 9;
// Pooled entries added at each growth of a slot's pool.
constexpr int kTamanhoAmpliacaoPool = 60;

struct TParametrosConexao {
  QString NomeConexao;
  int32_t TipoServidor = 0;
  QString ServerName;
  QString ServidorAplicacao;
  QString DataBase;
  QString UserName;
  // The password in the form stored in the catalogue (still encoded when the catalogue encodes
  // its passwords).
  QString Password;
  bool FlagMultiCamada = false;
  int32_t Porta = 0;
};

struct TQueryInfo {
  int32_t NumeroQuery = 0;
  dataset::TClientDataSet* ClientDataSet = nullptr;
  bool EmUso = false;
  QString Reservado;  // left empty by the layer
  QString NomeClasseForm;
  void* Referencia = nullptr;  // left empty by the layer
};

struct TConexao {
  driver::TSQLConnection* ConexaoSQL = nullptr;          // not owned
  dataset::TCustomRemoteServer* ServidorRemoto = nullptr;  // not owned
  TParametrosConexao Parametros;
  std::unique_ptr<std::vector<std::unique_ptr<TQueryInfo>>> Queries;
  int32_t ContadorPool = 0;
  int32_t ContadorQueries = 0;
  int32_t QueriesAbertas = 0;
  std::unique_ptr<std::mutex> SecaoQueries;
  std::unique_ptr<std::mutex> SecaoPool;
};

extern TConexao VetorConexoes[kQuantidadeConexoes];
extern int32_t ConexaoPadrao;
extern bool ConexoesFinalizadas;

void DefineConexaoPadrao(int32_t indice);
void InicializaConexoes();
void FinalizaConexoes();
TQueryInfo* LocalizaQueryInfo(int32_t numero, int32_t indice);
void LiberaQueryInfo(int32_t numero, int32_t indice);
int32_t ObtemQueryLivre(int32_t indice);
void AmpliaPoolQueries(int32_t indice);

// Program start (before the window toolkit runs) and program end.
void IniciaRegistroConexoes();
void EncerraRegistroConexoes();

// A slot index below 0 means the default slot; raises EDatabaseError for an index above 8.
int32_t IndiceReal(int32_t indice);

}  // namespace dataaccess
