#pragma once
// The check of rules stored in a database: the rules read with their parameters, and the server
// that describes their commands through the open connection.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "rules/VerificaRegra.h"

namespace driver {
class TSQLConnection;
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

struct TResumoVerificacao {
  int regras = 0;
  int erros = 0;
  int avisos = 0;
};

// Called after each rule with its findings (those of reading it first) and how far the check is.
using TAoVerificar =
    std::function<void(const TRegraVerificada& regra, const std::vector<TAchado>& achados, int feitas, int total)>;

// Reads and checks every stored rule, or those of one program (a null `programa` means all), in
// code order, in one read-only transaction of the connection that is rolled back however the
// check ends. A lost connection is raised: the database could not be checked.
TResumoVerificacao VerificarBanco(driver::TSQLConnection& conexao, const QString& programa,
                                  const TAoVerificar& aoVerificar);

// Checks one rule (the editor's, saved or not) in a read-only transaction of the connection
// (opened when it is closed) that is rolled back however the check ends. A lost connection is
// raised.
std::vector<TAchado> VerificarRegraNoBanco(driver::TSQLConnection& conexao, const TRegraVerificada& regra);

// Describes commands through the driver layer on the connection (opened when it is closed):
// prepared, never run, in the connection's explicit transaction when one is open, else in a short
// transaction of their own that is rolled back.
class TDescritorConexao : public IDescritorComando {
 public:
  explicit TDescritorConexao(driver::TSQLConnection& conexao) : conexao_(conexao) {}
  TDescricaoComando Descrever(const QString& textoPosicional) override;
  driver::SqlLanguage Linguagem() const override;

 private:
  driver::TSQLConnection& conexao_;
};

}  // namespace rules
