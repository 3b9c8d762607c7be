#include "rules/VerificacaoBanco.h"

#include <QHash>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/URegraFormulario.h"

namespace rules {

namespace {

QString ComandoRegras(const QString& programa) {
  QStringList linhas = {QStringLiteral("Select CodRegra, Programa, NomeRegra, ComandoSQL, FlagComandoExecucao"),
                        QStringLiteral("From RegraFormulario")};
  if (!programa.isNull()) linhas << QStringLiteral("Where Programa = ") + sysutils::QuotedStr(programa);
  linhas << QStringLiteral("Order By CodRegra");
  return linhas.join(QLatin1Char('\n'));
}

QString ComandoParametros(const QString& programa) {
  QStringList linhas = {QStringLiteral("Select CodRegra, NomeParametro, DadosParametro"),
                        QStringLiteral("From RegraFormularioParametro")};
  if (!programa.isNull())
    linhas << QStringLiteral("Where CodRegra in (Select CodRegra From RegraFormulario Where Programa = ") +
                  sysutils::QuotedStr(programa) + QLatin1Char(')');
  return linhas.join(QLatin1Char('\n'));
}

TTipoInstrucao TipoInstrucao(driver::TStatementKind kind) {
  using K = driver::TStatementKind;
  switch (kind) {
    case K::skSelect:
    case K::skSelectForUpdate: return TTipoInstrucao::Consulta;
    case K::skInsert:
    case K::skUpdate:
    case K::skDelete: return TTipoInstrucao::AlteraDados;
    case K::skExecProcedure: return TTipoInstrucao::Procedimento;
    case K::skDDL: return TTipoInstrucao::AlteraEstrutura;
    case K::skOther: return TTipoInstrucao::Outro;
    case K::skUnknown: break;
  }
  return TTipoInstrucao::Desconhecido;
}

}  // namespace

std::vector<TRegraCarregada> CarregarRegrasParaVerificar(driver::TSQLConnection& conexao, const QString& programa) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);

  // The parameters first, grouped by rule code, in the order the database returns them.
  QHash<int, std::vector<std::pair<QString, QString>>> parametros;
  q.SetSQL(ComandoParametros(programa));
  for (q.Open(); !q.Eof(); q.Next())
    parametros[static_cast<int>(q.AsLargeInt(0))].emplace_back(q.AsString(1), q.AsString(2));
  q.Close();

  std::vector<TRegraCarregada> regras;
  q.SetSQL(ComandoRegras(programa));
  for (q.Open(); !q.Eof(); q.Next()) {
    TRegraCarregada c;
    TRegraVerificada& r = c.regra;
    r.codRegra = static_cast<int>(q.AsLargeInt(0));
    r.programa = q.AsString(1);
    r.nomeRegra = q.AsString(2);
    r.comandoSQL = q.AsString(3);
    r.comandoExecucao = LerFlag(q.AsLargeInt(4));
    for (const auto& [nome, dados] : parametros.value(r.codRegra)) {
      TParametroRegra p;
      p.nome = nome;
      try {
        const DadosParametro lidos = LerDadosParametro(dados);
        p.tipo = lidos.TipoParametro;
        p.nomeObjeto = lidos.NomeObjeto;
        p.retornaValor = lidos.FlagRetornaValor == QLatin1String("Sim");
      } catch (const sysutils::EConvertError& erro) {
        c.achadosLeitura.push_back(TAchado{TTipoAchado::DadosIlegiveis, TSeveridade::Erro,
                                           QStringLiteral("Os dados do parâmetro %1 não podem ser lidos: %2")
                                               .arg(nome, erro.Message()),
                                           nome, -1});
      }
      r.parametros.push_back(p);
    }
    regras.push_back(std::move(c));
  }
  q.Close();
  return regras;
}

TDescritorConexao::TDescritorConexao(driver::TSQLConnection& conexao)
    : consulta_(std::make_unique<driver::TSQLQuery>()) {
  consulta_->SetSQLConnection(&conexao);
}

TDescritorConexao::~TDescritorConexao() = default;

TDescricaoComando TDescritorConexao::Descrever(const QString& textoPosicional) {
  consulta_->SetSQL(textoPosicional);
  const driver::TStatementInfo info = consulta_->Describe();
  TDescricaoComando out;
  out.colunas = info.columns;
  for (const driver::TParamInfo& p : info.params) out.parametros.push_back(p.type);
  out.instrucao = TipoInstrucao(info.kind);
  return out;
}

}  // namespace rules
