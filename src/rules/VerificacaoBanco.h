#pragma once
// The check of rules stored in a database: the rules read with their parameters, and the server
// that describes their commands through the open connection.
#include <QString>
#include <memory>
#include <vector>

#include "rules/VerificaRegra.h"

namespace driver {
class TSQLConnection;
class TSQLQuery;
}  // namespace driver

namespace rules {

// A stored rule as read for the check, with what could not be read of it.
struct TRegraCarregada {
  TRegraVerificada regra;
  std::vector<TAchado> achadosLeitura;  // a parameter whose settings text cannot be read
};

// Every stored rule, or those of one program (a null `programa` means all), in code order, with
// its parameters in the order the database returns them.
std::vector<TRegraCarregada> CarregarRegrasParaVerificar(driver::TSQLConnection& conexao, const QString& programa);

// Describes commands through the driver layer on the connection: prepared, never run, in the
// connection's explicit transaction when one is open, else in a short transaction of their own
// that is rolled back.
class TDescritorConexao : public IDescritorComando {
 public:
  explicit TDescritorConexao(driver::TSQLConnection& conexao);
  ~TDescritorConexao() override;
  TDescricaoComando Descrever(const QString& textoPosicional) override;

 private:
  std::unique_ptr<driver::TSQLQuery> consulta_;
};

}  // namespace rules
