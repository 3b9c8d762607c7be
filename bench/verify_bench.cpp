// The check of a whole database against the bare Firebird client, embedded, in the same run.
//
// verify_ratio: checking 10,000 stored rules as "zorv-regras --verificar" checks them (the rules
// and their parameters read, every command scanned, prepared and described in one transaction,
// the findings made) against the bare client only preparing the same commands in one transaction.
// Target: at most 1.3. verify_cpu_ratio: the same in processor time of the process, steadier than
// wall-clock time on a shared machine. verify_rules_per_second: rules checked per second.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "BenchRegistry.h"
#include "RawFirebird.h"
#include "platform/driver/SqlExpr.h"
#include "rules/ScannerComando.h"
#include "rules/VerificacaoBanco.h"
#include "support/BancoVerificacao.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"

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

  // What the bare client prepares: the same texts, parameters as marks, taken before timing.
  std::vector<QString> textos;
  for (const rules::TRegraCarregada& r : rules::CarregarRegrasParaVerificar(conexao, QString()))
    textos.push_back(rules::AnalisarComando(r.regra.comandoSQL, driver::SqlLanguage::Firebird).textoPosicional);
  if (static_cast<int>(textos.size()) != kRegras) throw std::runtime_error("the rules were not all stored");
  bench::RawAttachment cru(banco.Path(), "Providers=Engine12");

  auto preparar = [&] {
    Firebird::ITransaction* tra = cru.Begin();
    bench::RawStatus st;
    for (const QString& texto : textos) {
      Firebird::IStatement* s = nullptr;
      try {
        s = cru.Prepare(tra, texto);
      } catch (const std::runtime_error&) {
        continue;  // the rules that name a missing table
      }
      s->free(&st.wrapper);
    }
    tra->rollback(&st.wrapper);
    st.Check("rollback");
  };
  rules::TResumoVerificacao resumo;
  auto verificar = [&] { resumo = rules::VerificarBanco(conexao, QString(), nullptr); };

  bench::BestTiming nosso, bruto;
  for (int run = 0; run < kRuns; ++run)
    bench::InTurns(run, [&] { nosso.Add(bench::Time(verificar)); }, [&] { bruto.Add(bench::Time(preparar)); });
  // Two rules in a hundred name a missing table: one error each.
  if (resumo.regras != kRegras || resumo.erros != kRegras / 50 || resumo.avisos != 0)
    throw std::runtime_error("the check found something else than the rules hold: " + std::to_string(resumo.erros) +
                             " errors, " + std::to_string(resumo.avisos) + " warnings");
  report("verify_seconds", nosso.wall);
  report("verify_raw_prepare_seconds", bruto.wall);
  report("verify_ratio", nosso.wall / bruto.wall);
  report("verify_cpu_ratio", nosso.cpu / bruto.cpu);
  report("verify_rules_per_second", kRegras / nosso.wall);
}
