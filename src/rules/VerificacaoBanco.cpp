#include "rules/VerificacaoBanco.h"

#include <QHash>

#include "platform/driver/Backend.h"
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

  // Many parameters share one settings text: each text is read once.
  QHash<QString, DadosParametro> lidos;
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
        auto lido = lidos.constFind(dados);
        if (lido == lidos.constEnd()) lido = lidos.insert(dados, LerDadosParametro(dados));
        p.tipo = lido->TipoParametro;
        p.nomeObjeto = lido->NomeObjeto;
        p.retornaValor = lido->FlagRetornaValor == QLatin1String("Sim");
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

namespace {

// The transaction of a check, rolled back however the check ends.
class TransacaoDesfeita {
 public:
  explicit TransacaoDesfeita(driver::TSQLConnection& conexao) : conexao_(conexao) { conexao_.StartTransaction(); }
  // The end of a check that went through: a failure is the check's failure.
  void Desfazer() { conexao_.Rollback(); }
  ~TransacaoDesfeita() {
    try {
      if (conexao_.InTransaction()) conexao_.Rollback();
    } catch (const sysutils::Exception&) {
      // The check is failing already, and only a connection that died fails here: the server
      // drops its transaction with it, and the failure that ended the check is the one reported.
    }
  }
  TransacaoDesfeita(const TransacaoDesfeita&) = delete;
  TransacaoDesfeita& operator=(const TransacaoDesfeita&) = delete;

 private:
  driver::TSQLConnection& conexao_;
};

}  // namespace

TResumoVerificacao VerificarBanco(driver::TSQLConnection& conexao, const QString& programa,
                                  const TAoVerificar& aoVerificar) {
  TransacaoDesfeita transacao(conexao);
  const std::vector<TRegraCarregada> regras = CarregarRegrasParaVerificar(conexao, programa);
  TDescritorConexao descritor(conexao);
  TResumoVerificacao resumo;
  resumo.regras = static_cast<int>(regras.size());
  for (size_t i = 0; i < regras.size(); ++i) {
    const TRegraCarregada& c = regras[i];
    std::vector<TAchado> achados = c.achadosLeitura;
    for (TAchado& a : VerificarRegra(c.regra, descritor)) achados.push_back(std::move(a));
    for (const TAchado& a : achados) (a.severidade == TSeveridade::Erro ? resumo.erros : resumo.avisos) += 1;
    if (aoVerificar) aoVerificar(c.regra, achados, static_cast<int>(i + 1), resumo.regras);
  }
  transacao.Desfazer();
  return resumo;
}

TDescricaoComando TDescritorConexao::Descrever(const QString& textoPosicional) {
  // A cursor of the back end for this one text: nothing is kept for the transaction, as a query
  // would keep the statements it prepared.
  conexao_.Open();
  const driver::TStatementInfo info = conexao_.Backend()->CreateCursor(textoPosicional)->Describe();
  TDescricaoComando out;
  out.colunas = info.columns;
  for (const driver::TParamInfo& p : info.params) out.parametros.push_back(p.type);
  out.instrucao = TipoInstrucao(info.kind);
  return out;
}

}  // namespace rules
