// The editor's save against a careful hand-written client on the bare Firebird client, embedded,
// in the same run.
//
// save_ratio: saving a new rule with 200 parameters through the editor's own operations, in one
// transaction as "&Gravar" does (the rule insert, then per parameter the look-up and the insert),
// against the same save written by hand the way a careful client writes it (RawSave below).
// Target: at most 1.2. save_cpu_ratio: the same in processor time, which leaves out the wait for
// the disk at each commit (both sides wait alike) and hardly moves with other work on the machine.
#include <firebird/Interface.h>
#include <ibase.h>

#include <stdexcept>

#include "BenchRegistry.h"
#include "EditorRule.h"
#include "RawFirebird.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/sysutils/Win1252.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegraSQL.h"
#include "support/EditorStartup.h"

namespace {

constexpr int kParametros = 200;
// Saves per side, the best counting: one save takes some 10 ms, a good part of it waiting for the
// disk at the commit, and the machine is shared.
constexpr int kRuns = 50;

const QString kPrograma = QStringLiteral("Programa");
const QString kObservacoes = QStringLiteral("Observação");
const QString kMensagem = QStringLiteral("Mensagem de validação");
const QString kComando = QStringLiteral("Select 1 From Cliente Where CodCliente = :P0");

// The save as a careful hand-written client makes it, with the system's character set, dialect
// and transaction options, in one transaction:
// - its three statements prepared once for the transaction: the rule insert, the look-up of a
//   parameter with the rule and the name as parameters, and the parameter insert;
// - every value in a message laid out once per statement, texts for blob columns inline (the
//   server makes the blob), so that no blob costs calls of its own;
// - per parameter the look-up (cursor opened, read once, closed) and the insert;
// - nothing kept past the transaction, as the system keeps nothing: a statement kept prepared
//   holds its tables.
class RawSave : public bench::RawAttachment {
 public:
  explicit RawSave(const QString& path) : RawAttachment(path, "Providers=Engine12") {}

  void Gravar(int cod, const QStringList& nomes, const QString& dados) {
    using M = bench::RawMessage;
    Firebird::ITransaction* tra = Begin();
    Firebird::IStatement* insRegra = Prepare(tra, bench::Posicional(rules::sql::InserirRegra()));
    Firebird::IStatement* busca = Prepare(
        tra, QStringLiteral("Select NomeParametro From RegraFormularioParametro Where CodRegra = ? and NomeParametro = ?"));
    Firebird::IStatement* insParam = Prepare(tra, bench::Posicional(rules::sql::InserirParametro()));
    {
      M m = bench::RuleRowMessage(st_);
      bench::FillRuleRow(m, cod, kPrograma, QStringLiteral("Regra %1").arg(cod), kObservacoes, kComando, kMensagem);
      insRegra->execute(&st_.wrapper, tra, m.Meta(), m.Buffer(), nullptr, nullptr);
      st_.Check("insert rule");
    }
    M chave(st_, {M::kInteger, 100});
    M achado(st_, {100});
    M param(st_, {M::kInteger, 100, 4000});
    chave.Integer(0, cod);
    param.Integer(0, cod);
    param.Text(2, dados);
    for (const QString& nome : nomes) {
      const QByteArray bytes = sysutils::ToWin1252(nome);
      chave.Bytes(1, bytes);
      Firebird::IResultSet* rs = busca->openCursor(&st_.wrapper, tra, chave.Meta(), chave.Buffer(), achado.Meta(), 0);
      st_.Check("look-up");
      const int answer = rs->fetchNext(&st_.wrapper, achado.Buffer());
      st_.Check("look-up");
      rs->close(&st_.wrapper);
      st_.Check("look-up");
      if (answer == Firebird::IStatus::RESULT_OK) throw std::runtime_error("the raw save found a parameter of a new rule");
      param.Bytes(1, bytes);
      insParam->execute(&st_.wrapper, tra, param.Meta(), param.Buffer(), nullptr, nullptr);
      st_.Check("insert parameter");
    }
    for (Firebird::IStatement* s : {insRegra, busca, insParam}) {
      s->free(&st_.wrapper);
      st_.Check("free");
    }
    tra->commit(&st_.wrapper);
    st_.Check("commit");
  }
};

QStringList NomesParametros() {
  QStringList nomes;
  for (int i = 0; i < kParametros; ++i) nomes << QStringLiteral("Parametro%1").arg(i, 3, 10, QLatin1Char('0'));
  return nomes;
}

}  // namespace

ZORV_BENCH(rules_save) {
  testsupport::EditorStartup start;
  rules::TFormCadastroRegraFormulario& editor = start.Editor();
  RawSave raw(start.Database().Path());
  const QStringList nomes = NomesParametros();
  const QString dados = bench::DadosDosParametros();
  driver::TSQLConnection* conexao = dataaccess::VetorConexoes[dataaccess::ConexaoPadrao].ConexaoSQL;

  // Both sides take turns, each save on a new code, so that every parameter is an insert.
  int cod = 0;
  bench::BestTiming nosso, cru;
  for (int run = 0; run < kRuns; ++run) {
    auto editorSide = [&] {
      const int c = ++cod;
      bench::TypeNewRule(editor, c, {kPrograma, kObservacoes, kMensagem, kComando}, nomes);
      nosso.Add(bench::Time([&] {
        conexao->StartTransaction();
        editor.GravarRegra();
        editor.GravarParametros();
        conexao->Commit();
      }));
    };
    auto rawSide = [&] {
      const int c = ++cod;
      cru.Add(bench::Time([&] { raw.Gravar(c, nomes, dados); }));
    };
    bench::InTurns(run, editorSide, rawSide);
  }
  const QStringList gravados =
      start.Rows(QStringLiteral("select count(*), count(distinct CodRegra) from RegraFormularioParametro"));
  if (gravados != QStringList{QStringLiteral("%1|%2").arg(2 * kRuns * kParametros).arg(2 * kRuns)})
    throw std::runtime_error("the saves wrote " + gravados.join(',').toStdString());
  report("save_parameters", kParametros);
  report("save_ours_s", nosso.wall);
  report("save_raw_s", cru.wall);
  report("save_ratio", nosso.wall / cru.wall);
  report("save_cpu_ratio", nosso.cpu / cru.cpu);
  report("save_minor_faults_ours", static_cast<double>(nosso.minorFaults));
  report("save_minor_faults_raw", static_cast<double>(cru.minorFaults));
}
