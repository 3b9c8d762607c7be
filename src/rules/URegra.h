#pragma once
// One rule as the database keeps it: the row of `RegraFormulario` and its rows of
// `RegraFormularioParametro` (name and stored settings text). The editor reads it from a dataset,
// shows it, reads it back from the screen, compares it and writes it, always as this one value.
#include <QString>
#include <cstdint>
#include <vector>

namespace driver {
class TParams;
}
namespace dataset {
class TClientDataSet;
}

namespace rules {

struct TParametroGravado {
  QString nome;
  QString dados;  // `DadosParametro` as stored
  bool operator==(const TParametroGravado&) const = default;
};

struct TRegra {
  int codRegra = 0;
  QString programa;
  QString nomeRegra;
  QString observacoes;
  QString comandoSQL;
  QString mensagemValidacao;
  QString dadosRegra;
  // The integers as stored (a null reads 0): a flag of 2 stays 2, so that it differs from the 0
  // or 1 the editor writes.
  int64_t acaoValidacao = 0;
  int64_t flagAtiva = 0;
  int64_t flagResultadoObrigatorio = 0;
  int64_t statusTransacao = 1;
  int64_t flagComandoExecucao = 0;
  int64_t momentoValidacao = 0;
  // In list order (for a stored rule: as the database returned them).
  std::vector<TParametroGravado> parametros;

  // Every column and the same parameters, whatever their order: the database returns parameter
  // rows in no fixed order, and a name is stored once per rule.
  bool operator==(const TRegra& outra) const;
  // The parameter of that name (exact match), or none.
  const TParametroGravado* Parametro(const QString& nome) const;
};

// The rule row at the cursor of a dataset holding the columns of `RegraFormulario` (a select of
// the table, or an imported header). The five encoded columns must be there and are read in the
// order AcaoValidacao, FlagResultadoObrigatorio, FlagAtiva, FlagComandoExecucao,
// MomentoValidacao (a missing one raises "field not found"); any other column that is absent
// reads empty. No parameters.
TRegra LerRegra(const dataset::TClientDataSet& dados);

// The rows of a dataset with `NomeParametro` and `DadosParametro`, first to last.
std::vector<TParametroGravado> LerParametros(dataset::TClientDataSet& dados);

// The values of the insert-rule and update-rule statements, bound by name.
void VincularRegra(driver::TParams& params, const TRegra& regra);
// The values of the insert-parameter and update-parameter statements.
void VincularParametro(driver::TParams& params, int codRegra, const TParametroGravado& parametro);

}  // namespace rules
