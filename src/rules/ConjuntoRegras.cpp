#include "rules/ConjuntoRegras.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <map>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/URegraFormulario.h"

namespace rules {

namespace {

QString FiltroProgramas(const QStringList& programas) {
  if (programas.isEmpty()) return QString();
  QStringList literais;
  for (const QString& p : programas) literais << sysutils::QuotedStr(p);
  return QStringLiteral("Programa in (") + literais.join(QLatin1Char(',')) + QLatin1Char(')');
}

struct ParametroLido {
  int codRegra;
  TParametroGravado parametro;
};

}  // namespace

std::vector<TRegra> LerRegrasDoBanco(driver::TSQLConnection& conexao, const QStringList& programas) {
  const QString filtro = FiltroProgramas(programas);
  driver::TSQLQuery q;
  q.SetSQLConnection(&conexao);

  std::vector<ParametroLido> parametros;
  QStringList linhas = {QStringLiteral("Select CodRegra, NomeParametro, DadosParametro"),
                        QStringLiteral("From RegraFormularioParametro")};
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
  std::stable_sort(parametros.begin(), parametros.end(),
                   [](const ParametroLido& a, const ParametroLido& b) { return a.codRegra < b.codRegra; });

  std::vector<TRegra> regras;
  linhas = {QStringLiteral("Select CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao,"),
            QStringLiteral("  AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao,"),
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
  for (TRegra& r : regras) {
    while (p != parametros.end() && p->codRegra < r.codRegra) ++p;
    for (; p != parametros.end() && p->codRegra == r.codRegra; ++p) r.parametros.push_back(std::move(p->parametro));
  }
  return regras;
}

QString DadosNormalizados(const QString& dados) {
  try {
    return EscreverDadosParametro(LerDadosParametro(dados));
  } catch (const sysutils::Exception&) {
    return dados;
  }
}

namespace {

QStringList Linhas(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t.split(QLatin1Char('\n'));
}

void CompararTexto(std::vector<TDiferenca>& out, const char* campo, const QString& a, const QString& b) {
  if (a == b) return;
  const QStringList la = Linhas(a), lb = Linhas(b);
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
    const QString da = DadosNormalizados(pa.dados);
    if (!pb) {
      out.push_back({prefixo + pa.nome, da, QString(), 0, false, true});
    } else if (const QString db = DadosNormalizados(pb->dados); da != db) {
      out.push_back({prefixo + pa.nome, da, db});
    }
  }
  for (const TParametroGravado& pb : b.parametros)
    if (!a.Parametro(pb.nome)) out.push_back({prefixo + pb.nome, QString(), DadosNormalizados(pb.dados), 0, true, false});
  return out;
}

TComparacao CompararConjuntos(const std::vector<TRegra>& a, const std::vector<TRegra>& b) {
  // Each name of B waits in a queue, taken by the rules of A of the same name in turn.
  std::map<std::pair<QString, QString>, std::deque<const TRegra*>> deB;
  for (const TRegra& r : b) deB[{r.programa, r.nomeRegra}].push_back(&r);
  QHash<const TRegra*, bool> casadas;
  TComparacao c;
  for (const TRegra& r : a) {
    auto it = deB.find({r.programa, r.nomeRegra});
    if (it == deB.end() || it->second.empty()) {
      c.soEmA.push_back(&r);
      continue;
    }
    const TRegra* outra = it->second.front();
    it->second.pop_front();
    casadas.insert(outra, true);
    std::vector<TDiferenca> d = DiferencasEntre(r, *outra);
    if (d.empty()) ++c.iguais;
    else c.diferentes.push_back({&r, outra, std::move(d)});
  }
  for (const TRegra& r : b)
    if (!casadas.contains(&r)) c.soEmB.push_back(&r);
  return c;
}

}  // namespace rules
