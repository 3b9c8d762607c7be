/*
 * Carries a rule between dataset rows, a value in memory and the parameters of the statements that
 * write it, and compares two such values. LerRegra builds the value from the row at the cursor and
 * leaves its parameter list empty; LerParametros reads that list from its own dataset, and joining
 * the two is up to the caller. The Vincular functions only set parameter values, so running the
 * statement is also the caller's work.
 */
#include "rules/URegra.h"

#include <algorithm>

#include "platform/dataset/DBClient.h"
#include "platform/driver/DB.h"

namespace rules {

namespace {

// Takes the list by value, so the sort works on a copy and the rule keeps its list order. Only
// names are compared: std::sort may leave equal names in either order, so the result is settled
// only while names are unique.
std::vector<TParametroGravado> PorNome(std::vector<TParametroGravado> parametros) {
  std::sort(parametros.begin(), parametros.end(),
            [](const TParametroGravado& a, const TParametroGravado& b) { return a.nome < b.nome; });
  return parametros;
}

}  // namespace

bool TRegra::operator==(const TRegra& o) const {
  // The chain stops at the first difference, so the lists are copied and sorted only when the
  // columns and list sizes agree. {A, B} then equals {B, A}, provided the stored texts match too.
  return codRegra == o.codRegra && programa == o.programa && nomeRegra == o.nomeRegra &&
         observacoes == o.observacoes && comandoSQL == o.comandoSQL && mensagemValidacao == o.mensagemValidacao &&
         dadosRegra == o.dadosRegra && acaoValidacao == o.acaoValidacao && flagAtiva == o.flagAtiva &&
         flagResultadoObrigatorio == o.flagResultadoObrigatorio && statusTransacao == o.statusTransacao &&
         flagComandoExecucao == o.flagComandoExecucao && momentoValidacao == o.momentoValidacao &&
         parametros.size() == o.parametros.size() && PorNome(parametros) == PorNome(o.parametros);
}

const TParametroGravado* TRegra::Parametro(const QString& nome) const {
  for (const TParametroGravado& p : parametros)
    if (p.nome == nome) return &p;
  return nullptr;
}

TRegra LerRegra(const dataset::TClientDataSet& dados) {
  auto inteiro = [&dados](const char* campo) { return dados.FieldByName(QString::fromLatin1(campo))->AsLargeInt(); };
  auto texto = [&dados](const char* campo) {
    const dataset::TField* f = dados.FindField(QString::fromLatin1(campo));
    return f ? f->AsString() : QString();
  };
  TRegra r;
  r.acaoValidacao = inteiro("AcaoValidacao");
  r.flagResultadoObrigatorio = inteiro("FlagResultadoObrigatorio");
  r.flagAtiva = inteiro("FlagAtiva");
  r.flagComandoExecucao = inteiro("FlagComandoExecucao");
  r.momentoValidacao = inteiro("MomentoValidacao");
  if (const dataset::TField* f = dados.FindField(QStringLiteral("CodRegra"))) r.codRegra = static_cast<int>(f->AsLargeInt());
  // An absent column keeps the struct's default of 1, not 0.
  if (const dataset::TField* f = dados.FindField(QStringLiteral("StatusTransacao"))) r.statusTransacao = f->AsLargeInt();
  r.programa = texto("Programa");
  r.nomeRegra = texto("NomeRegra");
  r.observacoes = texto("Observacoes");
  r.comandoSQL = texto("ComandoSQL");
  r.mensagemValidacao = texto("MensagemValidacao");
  r.dadosRegra = texto("DadosRegra");
  return r;
}

std::vector<TParametroGravado> LerParametros(dataset::TClientDataSet& dados) {
  std::vector<TParametroGravado> parametros;
  // Looked up once, before the cursor moves; each field then gives the value of the row the cursor
  // is on. The loop leaves the dataset at its end.
  const dataset::TField* nome = dados.FieldByName(QStringLiteral("NomeParametro"));
  const dataset::TField* texto = dados.FieldByName(QStringLiteral("DadosParametro"));
  for (dados.First(); !dados.Eof(); dados.Next()) parametros.push_back({nome->AsString(), texto->AsString()});
  return parametros;
}

// Neither statusTransacao nor the parameter list is bound here; the parameters go one at a time
// through VincularParametro.
void VincularRegra(driver::TParams& p, const TRegra& r) {
  p.ParamByName(QStringLiteral("CodRegra")).SetAsInteger(r.codRegra);
  p.ParamByName(QStringLiteral("Programa")).SetAsString(r.programa);
  p.ParamByName(QStringLiteral("NomeRegra")).SetAsString(r.nomeRegra);
  p.ParamByName(QStringLiteral("Observacoes")).SetAsString(r.observacoes);
  p.ParamByName(QStringLiteral("ComandoSQL")).SetAsMemo(r.comandoSQL);
  p.ParamByName(QStringLiteral("MensagemValidacao")).SetAsString(r.mensagemValidacao);
  p.ParamByName(QStringLiteral("AcaoValidacao")).SetAsInteger(static_cast<int>(r.acaoValidacao));
  p.ParamByName(QStringLiteral("FlagAtiva")).SetAsInteger(static_cast<int>(r.flagAtiva));
  p.ParamByName(QStringLiteral("FlagResultadoObrigatorio")).SetAsInteger(static_cast<int>(r.flagResultadoObrigatorio));
  p.ParamByName(QStringLiteral("DadosRegra")).SetAsMemo(r.dadosRegra);
  p.ParamByName(QStringLiteral("FlagComandoExecucao")).SetAsInteger(static_cast<int>(r.flagComandoExecucao));
  p.ParamByName(QStringLiteral("MomentoValidacao")).SetAsInteger(static_cast<int>(r.momentoValidacao));
}

// The rule's code is passed separately because TParametroGravado does not hold it.
void VincularParametro(driver::TParams& p, int codRegra, const TParametroGravado& parametro) {
  p.ParamByName(QStringLiteral("CodRegra")).SetAsInteger(codRegra);
  p.ParamByName(QStringLiteral("NomeParametro")).SetAsString(parametro.nome);
  p.ParamByName(QStringLiteral("DadosParametro")).SetAsMemo(parametro.dados);
}

}  // namespace rules
