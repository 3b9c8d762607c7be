/*
 * Reads rules with their parameters and works out how two sets of them differ. LerRegrasDoBanco
 * chooses how long texts are fetched and leaves the reading to Ler, which joins rules and
 * parameters in memory by code. CompararConjuntos pairs the rules and passes each pair to
 * DiferencasEntre, which gathers the differences in one list and puts parameter settings through
 * DadosNormalizados before judging them. No state is kept between calls.
 */
#include "rules/ConjuntoRegras.h"

#include <QHash>
#include <algorithm>
#include <deque>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/URegraFormulario.h"

namespace rules {

namespace {

// An empty list gives an empty text, which Ler takes as no filter. The programs A and B give:
// Programa in ('A','B').
QString FiltroProgramas(const QStringList& programas) {
  if (programas.isEmpty()) return QString();
  QStringList literais;
  for (const QString& p : programas) literais << sysutils::QuotedStr(p);
  return QStringLiteral("Programa in (") + literais.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Keeps the rule code beside a parameter until Ler hands the parameter to its rule.
struct ParametroLido {
  int codRegra;
  TParametroGravado parametro;
};

}  // namespace

namespace {

// A long text column as read: on Firebird each text blob costs calls of its own (open, read,
// close) that cost more than the rest of the row, so the texts first come inline as text of at
// most `curto` characters; a longer one makes the server refuse the whole read, which is then made
// again with the blobs (emLinha false).
QString TextoLongo(bool emLinha, const char* coluna, int curto) {
  // For DadosParametro and 1000 this gives: cast(DadosParametro as varchar(1000)).
  return emLinha ? QStringLiteral("cast(%1 as varchar(%2))").arg(QString::fromLatin1(coluna)).arg(curto)
                 : QString::fromLatin1(coluna);
}

// Parameters are read first, then rules, through the same query object, which is closed between
// the two. The rules come back in ascending order of code.
std::vector<TRegra> Ler(driver::TSQLConnection& conexao, const QStringList& programas, bool emLinha) {
  const QString filtro = FiltroProgramas(programas);
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);

  std::vector<ParametroLido> parametros;
  QStringList linhas = {QStringLiteral("Select CodRegra, NomeParametro, ") + TextoLongo(emLinha, "DadosParametro", 1000),
                        QStringLiteral("From RegraFormularioParametro")};
  // The same filter picks the rules here and in the second statement, so parameters of other
  // programs are not fetched.
  if (!filtro.isEmpty())
    linhas << QStringLiteral("Where CodRegra in (Select CodRegra From RegraFormulario Where ") + filtro +
                  QLatin1Char(')');
  q.SetSQL(linhas.join(QLatin1Char('\n')));
  for (q.Open(); !q.Eof(); q.Next()) {
    ParametroLido p{static_cast<int>(q.AsLargeInt(0)), {}};
    q.ReadText(1, p.parametro.nome);
    q.ReadText(2, p.parametro.dados);
    parametros.push_back(std::move(p));
  }
  q.Close();
  // The sort is stable so that the parameters of one rule keep the order in which the database
  // returned them.
  std::stable_sort(parametros.begin(), parametros.end(),
                   [](const ParametroLido& a, const ParametroLido& b) { return a.codRegra < b.codRegra; });

  std::vector<TRegra> regras;
  // Columns are read by position below, so this order and those indexes must change together:
  // ComandoSQL is 4, DadosRegra 9, MomentoValidacao 12.
  linhas = {QStringLiteral("Select CodRegra, Programa, NomeRegra, Observacoes, ") +
                TextoLongo(emLinha, "ComandoSQL", 16000) + QStringLiteral(", MensagemValidacao,"),
            QStringLiteral("  AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, ") +
                TextoLongo(emLinha, "DadosRegra", 2000) + QStringLiteral(", StatusTransacao,"),
            QStringLiteral("  FlagComandoExecucao, MomentoValidacao"), QStringLiteral("From RegraFormulario")};
  if (!filtro.isEmpty()) linhas << QStringLiteral("Where ") + filtro;
  q.SetSQL(linhas.join(QLatin1Char('\n')));
  for (q.Open(); !q.Eof(); q.Next()) {
    TRegra r;
    r.codRegra = static_cast<int>(q.AsLargeInt(0));
    q.ReadText(1, r.programa);
    q.ReadText(2, r.nomeRegra);
    q.ReadText(3, r.observacoes);
    q.ReadText(4, r.comandoSQL);
    q.ReadText(5, r.mensagemValidacao);
    r.acaoValidacao = q.AsLargeInt(6);
    r.flagAtiva = q.AsLargeInt(7);
    r.flagResultadoObrigatorio = q.AsLargeInt(8);
    q.ReadText(9, r.dadosRegra);
    r.statusTransacao = q.AsLargeInt(10);
    r.flagComandoExecucao = q.AsLargeInt(11);
    r.momentoValidacao = q.AsLargeInt(12);
    regras.push_back(std::move(r));
  }
  q.Close();
  std::sort(regras.begin(), regras.end(), [](const TRegra& a, const TRegra& b) { return a.codRegra < b.codRegra; });

  auto p = parametros.begin();
  // Both lists ascend by code, so one pass joins them. With rules 3 and 5 and parameters of 3, 4
  // and 5, those of 4 are skipped and dropped. Unsorted input would lose parameters.
  for (TRegra& r : regras) {
    while (p != parametros.end() && p->codRegra < r.codRegra) ++p;
    for (; p != parametros.end() && p->codRegra == r.codRegra; ++p) r.parametros.push_back(std::move(p->parametro));
  }
  return regras;
}

}  // namespace

std::vector<TRegra> LerRegrasDoBanco(driver::TSQLConnection& conexao, const QStringList& programas) {
  if (conexao.Language() != driver::SqlLanguage::Firebird) return Ler(conexao, programas, false);
  try {
    // Ler returns its vector only when both statements have been read, so a failed attempt leaves
    // no partial rules to mix with the second one.
    return Ler(conexao, programas, true);
  } catch (const sysutils::EDatabaseError& erro) {
    // A text too long to come inline; a lost connection is the read's failure.
    if (dataaccess::ErroDeConexao(erro)) throw;
    // Database errors other than a lost connection all lead here, whether or not a long text
    // caused them; an error with another cause can be raised again by this read.
    return Ler(conexao, programas, false);
  }
}

QString DadosNormalizados(const QString& dados) {
  try {
    // Reading and writing again brings texts the editor reads alike to one form, so comparing
    // strings is enough.
    return EscreverDadosParametro(LerDadosParametro(dados));
  } catch (const sysutils::Exception&) {
    return dados;
  }
}

namespace {

// An empty text gives one empty line, not none, and a final line break adds an empty last line. A
// lone \r does not split.
QStringList Linhas(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t.split(QLatin1Char('\n'));
}

void CompararTexto(std::vector<TDiferenca>& out, const char* campo, const QString& a, const QString& b) {
  if (a == b) return;
  const QStringList la = Linhas(a), lb = Linhas(b);
  // Two single lines are reported whole, with the line number left at 0.
  if (la.size() == 1 && lb.size() == 1) {
    out.push_back({QString::fromLatin1(campo), a, b});
    return;
  }
  qsizetype i = 0;
  while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
  // Texts that differ only in their line breaks (\r\n against \n) show their first lines.
  if (i == la.size() && i == lb.size()) i = 0;
  out.push_back({QString::fromLatin1(campo), i < la.size() ? la[i] : QString(), i < lb.size() ? lb[i] : QString(),
                 static_cast<int>(i + 1)});
}

void CompararInteiro(std::vector<TDiferenca>& out, const char* campo, int64_t a, int64_t b) {
  if (a != b) out.push_back({QString::fromLatin1(campo), QString::number(a), QString::number(b)});
}

}  // namespace

// An empty answer means the rules are equal. Programa and NomeRegra are not compared, since
// CompararConjuntos pairs only rules that agree in both.
std::vector<TDiferenca> DiferencasEntre(const TRegra& a, const TRegra& b) {
  std::vector<TDiferenca> out;
  CompararTexto(out, "Observacoes", a.observacoes, b.observacoes);
  CompararTexto(out, "ComandoSQL", a.comandoSQL, b.comandoSQL);
  CompararTexto(out, "MensagemValidacao", a.mensagemValidacao, b.mensagemValidacao);
  CompararInteiro(out, "AcaoValidacao", a.acaoValidacao, b.acaoValidacao);
  CompararInteiro(out, "FlagAtiva", a.flagAtiva, b.flagAtiva);
  CompararInteiro(out, "FlagResultadoObrigatorio", a.flagResultadoObrigatorio, b.flagResultadoObrigatorio);
  CompararTexto(out, "DadosRegra", a.dadosRegra, b.dadosRegra);
  CompararInteiro(out, "FlagComandoExecucao", a.flagComandoExecucao, b.flagComandoExecucao);
  CompararInteiro(out, "MomentoValidacao", a.momentoValidacao, b.momentoValidacao);
  // Parameters by name, in A's order and then B's own.
  const QString prefixo = QStringLiteral("Parâmetro ");
  for (const TParametroGravado& pa : a.parametros) {
    const TParametroGravado* pb = b.Parametro(pa.nome);
    if (!pb) {
      // The flag tells a missing parameter from one whose settings are empty, as both show an
      // empty value.
      out.push_back({prefixo + pa.nome, DadosNormalizados(pa.dados), QString(), 0, false, true});
      continue;
    }
    // Equal texts read the same: only different ones are read to see whether they mean the same.
    if (pa.dados == pb->dados) continue;
    const QString da = DadosNormalizados(pa.dados), db = DadosNormalizados(pb->dados);
    if (da != db) out.push_back({prefixo + pa.nome, da, db});
  }
  for (const TParametroGravado& pb : b.parametros)
    if (!a.Parametro(pb.nome)) out.push_back({prefixo + pb.nome, QString(), DadosNormalizados(pb.dados), 0, true, false});
  return out;
}

TComparacao CompararConjuntos(const std::vector<TRegra>& a, const std::vector<TRegra>& b) {
  // Each name of B waits in a queue, taken by the rules of A of the same name in turn.
  QHash<QPair<QString, QString>, std::deque<const TRegra*>> deB;
  deB.reserve(static_cast<qsizetype>(b.size()));
  // The queues hold pointers into b in its own order. If a name occurs twice in A and three times
  // in B, the first two pairs are matched and the third rule of B ends in soEmB.
  for (const TRegra& r : b) deB[qMakePair(r.programa, r.nomeRegra)].push_back(&r);
  std::vector<bool> casadas(b.size(), false);
  TComparacao c;
  for (const TRegra& r : a) {
    auto it = deB.find(qMakePair(r.programa, r.nomeRegra));
    // A queue that has run out stays in the hash, so finding the key is not enough.
    if (it == deB.end() || it->empty()) {
      c.soEmA.push_back(&r);
      continue;
    }
    const TRegra* outra = it->front();
    it->pop_front();
    // The pointer came from b, whose elements are contiguous, so the subtraction gives the index
    // of the rule.
    casadas[static_cast<size_t>(outra - b.data())] = true;
    std::vector<TDiferenca> d = DiferencasEntre(r, *outra);
    if (d.empty()) ++c.iguais;
    else c.diferentes.push_back({&r, outra, std::move(d)});
  }
  // Going through b by index keeps its order, which the hash does not.
  for (size_t i = 0; i < b.size(); ++i)
    if (!casadas[i]) c.soEmB.push_back(&b[i]);
  return c;
}

}  // namespace rules
