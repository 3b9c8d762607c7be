// The check of a whole database against the bare Firebird client, embedded, in the same run.
//
// verify_ratio: checking 10,000 stored rules as "zorv-regras --verificar" checks them (the rules
// and their parameters read, every command scanned, prepared and described in one transaction,
// the findings made) against the least a careful hand-written client checking the rules does
// (RawCheck below): it reads every rule's command and the names of its parameters, turns each
// command's named parameters into marks, prepares it and asks how many parameters it takes, to
// hold them against the stored ones. Target: at most 1.3. verify_cpu_ratio: the same in processor
// time of the process, steadier than wall-clock time on a shared machine.
// verify_rules_per_second: rules checked per second.
// verify_minor_faults_ours / _raw: pages first touched in the best run of each side.
//
// Both sides read the rules and their parameters, prepare every command in one transaction and
// learn its parameters; beyond that the check scans each command, describes its columns with one
// information call and makes the findings. Until the raw side read the rules too it only
// prepared, and the ratio then charged the check with reading what any checking client must read.
// How much time the extra work takes depends more on the processor and its caches than the
// prepare does, which is why the figures come with the processor model and the load.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BenchRegistry.h"
#include "RawFirebird.h"
#include "platform/driver/SqlExpr.h"
#include "rules/ScannerComando.h"
#include "rules/VerificacaoBanco.h"
#include "support/BancoVerificacao.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "platform/sysutils/Exception.h"

namespace {

constexpr int kRegras = 10000;
constexpr int kRuns = 5;

// Ten thousand rules in five shapes seen in rule databases: queries with parameters and fixed
// fields, a value returned to the form, inserts and updates that return nothing; each command
// differs from the others by a number. Two rules in a hundred name a table that does not exist.
QString RegrasDoBanco() {
  return QStringLiteral(
             "execute block as\n"
             "declare i integer = 1;\n"
             "declare c varchar(500);\n"
             "declare e integer;\n"
             "begin\n"
             "  while (i <= %1) do begin\n"
             "    e = 0;\n"
             "    if (mod(i, 5) = 0) then\n"
             "      c = 'Select 1 From Cliente Where CodCliente = :CodCliente and TipoPessoa = ''F'' and CPF is null "
             "and Empresa <> ' || i;\n"
             "    else if (mod(i, 5) = 1) then\n"
             "      c = 'Select Limite From Cliente Where CodCliente = :CodCliente and Empresa = :@Empresa and ' || i "
             "|| ' > 0';\n"
             "    else if (mod(i, 5) = 2) then begin\n"
             "      c = 'Insert Into LogPedido (CodPedido, Usuario) Values (:CodPedido + ' || i || ', :@Usuario)';\n"
             "      e = 1;\n"
             "    end else if (mod(i, 5) = 3) then\n"
             "      c = 'Select Total From Pedido -- total do pedido\n"
             "Where Cliente = :Cliente and Emissao >= :Inicio and CodPedido <> ' || i;\n"
             "    else begin\n"
             "      c = 'Update Pedido Set Observacao = :Obs Where CodPedido = ' || i;\n"
             "      e = 1;\n"
             "    end\n"
             "    if (mod(i, 50) = 5) then c = replace(c, 'Cliente Where', 'Clientes Where');\n"
             "    insert into RegraFormulario (CodRegra, Programa, NomeRegra, ComandoSQL, MensagemValidacao,\n"
             "      AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao,\n"
             "      FlagComandoExecucao, MomentoValidacao)\n"
             "    values (:i, 'frmPrograma' || mod(:i, 97), 'Regra ' || :i, :c, 'Mensagem ' || :i,\n"
             "      14, 1, 0, '', 1, :e, 6);\n"
             "    if (mod(i, 5) in (0, 1)) then\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'CodCliente', 'TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#', 1);\n"
             "    if (mod(i, 5) = 1) then\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'Limite', 'TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=#', 1);\n"
             "    if (mod(i, 5) = 2) then\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'CodPedido', 'TipoParametro=2#NomeObjeto=EdtPedido#FlagRetornaValor=#ValorFixo=#', 1);\n"
             "    if (mod(i, 5) = 3) then begin\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'Cliente', 'TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#', 1);\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'Inicio', 'TipoParametro=4#NomeObjeto=EdtInicio#FlagRetornaValor=#ValorFixo=#', 1);\n"
             "    end\n"
             "    if (mod(i, 5) = 4) then\n"
             "      insert into RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)\n"
             "      values (:i, 'Obs', 'TipoParametro=1#NomeObjeto=EdtObs#FlagRetornaValor=#ValorFixo=#', 1);\n"
             "    i = i + 1;\n"
             "  end\n"
             "end")
      .arg(kRegras);
}

// The named parameters of a command as marks, read the plain way a hand-written client reads
// them: ":name" outside quotes and comments; "::" is no parameter.
QString ComMarcas(const QString& sql) {
  QString out;
  out.reserve(sql.size());
  const qsizetype n = sql.size();
  auto nome = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@'); };
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql[i];
    qsizetype fim = i + 1;
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      fim = sql.indexOf(c, i + 1);
      fim = fim < 0 ? n : fim + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      fim = sql.indexOf(QLatin1Char('\n'), i);
      fim = fim < 0 ? n : fim;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      fim = sql.indexOf(QLatin1String("*/"), i + 2);
      fim = fim < 0 ? n : fim + 2;
    } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
      fim = i + 2;
    } else if (c == QLatin1Char(':') && i + 1 < n && nome(sql[i + 1])) {
      while (fim < n && nome(sql[fim])) ++fim;
      out += QLatin1Char('?');
      i = fim;
      continue;
    }
    out += QStringView(sql).mid(i, fim - i);
    i = fim;
  }
  return out;
}

// The least a hand-written client checking the stored rules does, on the bare client: the rules'
// commands and their parameters' names read (each read in a transaction of its own), then in one
// transaction every command prepared with its parameters as marks and asked how many parameters
// it takes. It makes no findings and describes no columns.
class RawCheck : public bench::RawAttachment {
 public:
  using RawAttachment::RawAttachment;

  // The rules whose command was prepared.
  int Verificar() {
    std::vector<std::pair<int, QString>> parametros;
    FetchRows(QStringLiteral("Select CodRegra, NomeParametro From RegraFormularioParametro"),
              [&](int32_t cod, std::vector<QString>& t) { parametros.emplace_back(cod, std::move(t[0])); });
    std::vector<std::pair<int, QString>> comandos;
    FetchRows(QStringLiteral("Select CodRegra, cast(ComandoSQL as varchar(16000)) From RegraFormulario"),
              [&](int32_t cod, std::vector<QString>& t) { comandos.emplace_back(cod, std::move(t[0])); });
    std::sort(parametros.begin(), parametros.end());
    Firebird::ITransaction* tra = Begin();
    int preparadas = 0;
    size_t lidos = 0;
    for (const auto& [cod, comando] : comandos) {
      Firebird::IStatement* s = nullptr;
      try {
        s = Prepare(tra, ComMarcas(comando));
      } catch (const std::runtime_error&) {
        continue;  // the rules that name a missing table
      }
      Firebird::IMessageMetadata* entrada = s->getInputMetadata(&st_.wrapper);
      st_.Check("input");
      const unsigned marcas = entrada->getCount(&st_.wrapper);
      st_.Check("input");
      entrada->release();
      const auto primeiro = std::lower_bound(parametros.begin(), parametros.end(), std::pair<int, QString>(cod, {}));
      size_t guardados = 0;
      for (auto p = primeiro; p != parametros.end() && p->first == cod; ++p) ++guardados;
      lidos += guardados;
      if (marcas < guardados) throw std::runtime_error("a command takes fewer parameters than are stored");
      s->free(&st_.wrapper);
      st_.Check("free");
      ++preparadas;
    }
    tra->rollback(&st_.wrapper);
    st_.Check("rollback");
    if (lidos == 0) throw std::runtime_error("no parameter was read");
    return preparadas;
  }
};

}  // namespace

ZORV_BENCH(verify_database) {
  testsupport::EnsureFirebirdLockFolder();
  // The demo's tables without its three rules, then the ten thousand.
  QStringList conteudo;
  for (const QString& s : testsupport::BancoVerificacao::Conteudo())
    if (!s.contains(QLatin1String("RegraFormulario"), Qt::CaseInsensitive)) conteudo << s;
  conteudo << RegrasDoBanco();
  testsupport::EmbeddedDatabase banco(conteudo);
  driver::TSQLConnection& conexao = banco.Connection();

  // The hand-written client turns the commands into the texts the check prepares. (The check pads
  // each mark with blanks to keep the command's offsets; the blanks aside, the texts are the same.)
  auto semBrancos = [](QString s) { return s.remove(QLatin1Char(' ')); };
  size_t iguais = 0;
  for (const rules::TRegraCarregada& r : rules::CarregarRegrasParaVerificar(conexao, QString())) {
    const QString nosso = rules::AnalisarComando(r.regra.comandoSQL, driver::SqlLanguage::Firebird).textoPosicional;
    const QString cru = ComMarcas(r.regra.comandoSQL);
    if (semBrancos(cru) != semBrancos(nosso))
      throw std::runtime_error("the raw check reads a command otherwise: " + cru.toStdString() + " | " +
                               nosso.toStdString());
    ++iguais;
  }
  if (static_cast<int>(iguais) != kRegras) throw std::runtime_error("the rules were not all stored");
  RawCheck cru(banco.Path(), "Providers=Engine12");
  int preparadas = 0;
  auto preparar = [&] { preparadas = cru.Verificar(); };
  rules::TResumoVerificacao resumo;
  auto verificar = [&] { resumo = rules::VerificarBanco(conexao, QString(), nullptr); };

  bench::BestTiming nosso, bruto;
  for (int run = 0; run < kRuns; ++run)
    bench::InTurns(run, [&] { nosso.Add(bench::Time(verificar)); }, [&] { bruto.Add(bench::Time(preparar)); });
  // Two rules in a hundred name a missing table: one error each.
  if (resumo.regras != kRegras || resumo.erros != kRegras / 50 || resumo.avisos != 0)
    throw std::runtime_error("the check found something else than the rules hold: " + std::to_string(resumo.erros) +
                             " errors, " + std::to_string(resumo.avisos) + " warnings");
  if (preparadas != kRegras - kRegras / 50) throw std::runtime_error("the raw check prepared something else");
  report("verify_seconds", nosso.wall);
  report("verify_raw_prepare_seconds", bruto.wall);
  report("verify_ratio", nosso.wall / bruto.wall);
  report("verify_cpu_ratio", nosso.cpu / bruto.cpu);
  report("verify_rules_per_second", kRegras / nosso.wall);
  report("verify_minor_faults_ours", static_cast<double>(nosso.minorFaults));
  report("verify_minor_faults_raw", static_cast<double>(bruto.minorFaults));
}
