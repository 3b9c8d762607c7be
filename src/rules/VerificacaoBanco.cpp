#include "rules/VerificacaoBanco.h"

#include <QHash>
#include <algorithm>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/driver/Backend.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/URegraFormulario.h"

namespace rules {

namespace {

bool Firebird(const driver::TSQLConnection& conexao) {
  return conexao.DriverName().compare(QLatin1String("Interbase"), Qt::CaseInsensitive) == 0;
}

// A long text column as read for the check. Firebird hands each text blob over through calls of
// its own (open, read, close) that cost more than the rest of the row, so the texts come inline
// as text of at most `curto` characters; a longer one makes the server refuse the whole read,
// which is then made again with the blobs (emLinha false).
QString TextoLongo(bool emLinha, const QString& coluna, int curto) {
  return emLinha ? QStringLiteral("cast(%1 as varchar(%2))").arg(coluna).arg(curto) : coluna;
}

QString ComandoRegras(const QString& programa, bool emLinha) {
  QStringList linhas = {QStringLiteral("Select CodRegra, Programa, NomeRegra, FlagComandoExecucao, ") +
                            TextoLongo(emLinha, QStringLiteral("ComandoSQL"), 4000),
                        QStringLiteral("From RegraFormulario")};
  if (!programa.isNull()) linhas << QStringLiteral("Where Programa = ") + sysutils::QuotedStr(programa);
  return linhas.join(QLatin1Char('\n'));
}

QString ComandoParametros(const QString& programa, bool emLinha) {
  QStringList linhas = {QStringLiteral("Select CodRegra, NomeParametro, ") +
                            TextoLongo(emLinha, QStringLiteral("DadosParametro"), 500),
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

// A settings text as read once for every parameter that shares it.
struct DadosLidos {
  DadosParametro dados;
  QString erro;  // why the text cannot be read, or empty
};

struct ParametroLido {
  int codRegra = 0;
  QString nome;
  int dados = 0;  // index into the settings texts read
};

std::vector<TRegraCarregada> Carregar(driver::TSQLConnection& conexao, const QString& programa, bool emLinha) {
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);

  // The parameters first. Many share one settings text: each text is read once, and a text seen
  // before is only looked up, in a string the reading reuses.
  std::vector<ParametroLido> parametros;
  std::vector<DadosLidos> leituras;
  QHash<QString, int> indice;
  QString texto;
  q.SetSQL(ComandoParametros(programa, emLinha));
  for (q.Open(); !q.Eof(); q.Next()) {
    q.ReadText(2, texto);
    auto lido = indice.constFind(texto);
    if (lido == indice.constEnd()) {
      DadosLidos l;
      try {
        l.dados = LerDadosParametro(texto);
      } catch (const sysutils::EConvertError& erro) {
        l.erro = erro.Message();
      }
      leituras.push_back(std::move(l));
      lido = indice.insert(texto, static_cast<int>(leituras.size()) - 1);
    }
    parametros.push_back({static_cast<int>(q.AsLargeInt(0)), q.AsString(1), *lido});
  }
  q.Close();
  // Grouped by rule code, in the order the database returns them within a rule.
  std::stable_sort(parametros.begin(), parametros.end(),
                   [](const ParametroLido& a, const ParametroLido& b) { return a.codRegra < b.codRegra; });

  std::vector<TRegraCarregada> regras;
  q.SetSQL(ComandoRegras(programa, emLinha));
  for (q.Open(); !q.Eof(); q.Next()) {
    TRegraCarregada c;
    TRegraVerificada& r = c.regra;
    r.codRegra = static_cast<int>(q.AsLargeInt(0));
    r.programa = q.AsString(1);
    r.nomeRegra = q.AsString(2);
    r.comandoExecucao = LerFlag(q.AsLargeInt(3));
    r.comandoSQL = q.AsString(4);
    regras.push_back(std::move(c));
  }
  q.Close();
  // In code order; the server is not asked to sort, which would cost it more than it costs here.
  std::sort(regras.begin(), regras.end(),
            [](const TRegraCarregada& a, const TRegraCarregada& b) { return a.regra.codRegra < b.regra.codRegra; });

  // Both in code order: each rule takes the run of parameters with its code.
  auto p = parametros.cbegin();
  for (TRegraCarregada& c : regras) {
    TRegraVerificada& r = c.regra;
    while (p != parametros.cend() && p->codRegra < r.codRegra) ++p;
    for (; p != parametros.cend() && p->codRegra == r.codRegra; ++p) {
      const DadosLidos& l = leituras[static_cast<size_t>(p->dados)];
      TParametroRegra parametro;
      parametro.nome = p->nome;
      if (l.erro.isEmpty()) {
        parametro.tipo = l.dados.TipoParametro;
        parametro.nomeObjeto = l.dados.NomeObjeto;
        parametro.retornaValor = l.dados.FlagRetornaValor == QLatin1String("Sim");
      } else {
        c.achadosLeitura.push_back(TAchado{TTipoAchado::DadosIlegiveis, TSeveridade::Erro,
                                           QStringLiteral("Os dados do parâmetro %1 não podem ser lidos: %2")
                                               .arg(p->nome, l.erro),
                                           p->nome, -1});
      }
      r.parametros.push_back(std::move(parametro));
    }
  }
  return regras;
}

}  // namespace

std::vector<TRegraCarregada> CarregarRegrasParaVerificar(driver::TSQLConnection& conexao, const QString& programa) {
  if (!Firebird(conexao)) return Carregar(conexao, programa, false);
  try {
    return Carregar(conexao, programa, true);
  } catch (const sysutils::EDatabaseError& erro) {
    // A text too long to come inline; a lost connection is the read's failure.
    if (dataaccess::ErroDeConexao(erro)) throw;
    return Carregar(conexao, programa, false);
  }
}

namespace {

// The transaction of a check: read-only, so that the server refuses any write a command could
// make, and rolled back however the check ends.
class TransacaoDesfeita {
 public:
  explicit TransacaoDesfeita(driver::TSQLConnection& conexao) : conexao_(conexao) {
    conexao_.Open();
    conexao_.StartTransaction(driver::TTransactionAccess::taReadOnly);
  }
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

std::vector<TAchado> VerificarRegraNoBanco(driver::TSQLConnection& conexao, const TRegraVerificada& regra) {
  TransacaoDesfeita transacao(conexao);
  TDescritorConexao descritor(conexao);
  std::vector<TAchado> achados = VerificarRegra(regra, descritor);
  transacao.Desfazer();
  return achados;
}

driver::SqlLanguage TDescritorConexao::Linguagem() const { return conexao_.Language(); }

TDescricaoComando TDescritorConexao::Descrever(const QString& textoPosicional) {
  // A cursor of the back end for this one text: nothing is kept for the transaction, as a query
  // would keep the statements it prepared.
  conexao_.Open();
  driver::TStatementInfo info = conexao_.Backend()->CreateCursor(textoPosicional)->Describe();
  TDescricaoComando out;
  out.colunas = std::move(info.columns);
  out.parametros.reserve(info.params.size());
  for (const driver::TParamInfo& p : info.params) out.parametros.push_back(p.type);
  out.instrucao = TipoInstrucao(info.kind);
  return out;
}

}  // namespace rules
