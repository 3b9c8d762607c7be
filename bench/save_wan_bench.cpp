// A save over a slow link: the editor's "&Gravar" of a new rule with 50 parameters, against the
// private Firebird server reached through the loopback relay with 10 ms added to every round
// trip, against the bare client sending the same statements in the fewest round trips it can.
//
// save_wan_ratio: ours over raw, best of several runs each. Target: at most 1.2.
// save_wan_round_trips_ours / _raw: round trips of one save, as the relay counts them.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QCheckBox>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "BenchRegistry.h"
#include "EditorRule.h"
#include "RawFirebird.h"
#include "platform/driver/Backend.h"
#include "controls/TAdvEditP.h"
#include "platform/sysutils/Win1252.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegraFormulario.h"
#include "rules/URegraSQL.h"
#include "support/RelayedEditor.h"
#include "support/ScriptedUi.h"

namespace {

constexpr int kParametros = 50;
constexpr auto kAtraso = std::chrono::milliseconds(10);
constexpr int kRuns = 3;

const QString kPrograma = QStringLiteral("frmCadastroPedido");
const QString kObservacoes = QStringLiteral("Regra criada para a área de produção: limite de crédito.");
const QString kComando = QStringLiteral("Select 1 From Cliente Where CodCliente = :CodCliente");
const QString kMensagem = QStringLiteral("O cliente não possui limite de crédito disponível.");

QStringList NomesParametros() {
  QStringList nomes;
  for (int i = 0; i < kParametros; ++i) nomes << QStringLiteral("Parametro%1").arg(i, 2, 10, QLatin1Char('0'));
  return nomes;
}

// The bare client on the server, with the system's character set, dialect and transaction options.
class RawServerClient : public bench::RawAttachment {
 public:
  RawServerClient(const QString& attachName, const QString& user, const QString& password)
      : RawAttachment(attachName, user, password) {}

  // The save's statements: the duplicate check, the rule insert, per parameter the look-up by its
  // quoted name and the parameter insert; all in one transaction, the look-ups as singleton
  // selects that come back with their row, the inserts with their texts inline.
  void Gravar(int cod, const QString& nomeRegra, const QStringList& nomes, const QString& dados) {
    Firebird::ITransaction* tra = Begin();
    if (Existe(tra, rules::sql::TextoDe(rules::sql::RegraDuplicada(kPrograma, nomeRegra))))
      throw std::runtime_error("the raw save found its rule stored already");
    using M = bench::RawMessage;
    {
      M m = bench::RuleRowMessage(st_);
      bench::FillRuleRow(m, cod, kPrograma, nomeRegra, kObservacoes, kComando, kMensagem);
      att_->execute(&st_.wrapper, tra, 0, sysutils::ToWin1252(bench::Posicional(rules::sql::InserirRegra())).constData(),
                    3, m.Meta(), m.Buffer(), nullptr, nullptr);
      st_.Check("insert rule");
    }
    Firebird::IStatement* insParam = Prepare(tra, bench::Posicional(rules::sql::InserirParametro()));
    M m(st_, {M::kInteger, 100, 4000});
    m.Integer(0, cod);
    m.Text(2, dados);
    for (const QString& nome : nomes) {
      if (Existe(tra, rules::sql::TextoDe(rules::sql::LocalizarParametro(cod, nome))))
        throw std::runtime_error("the raw save found a parameter of a new rule");
      m.Text(1, nome);
      insParam->execute(&st_.wrapper, tra, m.Meta(), m.Buffer(), nullptr, nullptr);
      st_.Check("insert parameter");
    }
    insParam->free(&st_.wrapper);
    tra->commit(&st_.wrapper);
    st_.Check("commit");
  }

 private:
  // A select of one row at most, prepared, run and answered in one exchange.
  bool Existe(Firebird::ITransaction* tra, const QString& sql) {
    unsigned char row[512];
    Firebird::IMetadataBuilder* b = Firebird::fb_get_master_interface()->getMetadataBuilder(&st_.wrapper, 1);
    b->setType(&st_.wrapper, 0, SQL_VARYING + 1);
    b->setLength(&st_.wrapper, 0, 400);
    b->setCharSet(&st_.wrapper, 0, 53);
    Firebird::IMessageMetadata* out = b->getMetadata(&st_.wrapper);
    b->release();
    st_.Check("metadata");
    std::memset(row, 0, sizeof row);
    short null = -1;
    std::memcpy(row + out->getNullOffset(&st_.wrapper, 0), &null, sizeof null);
    att_->execute(&st_.wrapper, tra, 0, sysutils::ToWin1252(sql).constData(), 3, nullptr, nullptr, out, row);
    const unsigned nullOffset = out->getNullOffset(&st_.wrapper, 0);
    out->release();
    st_.Check("singleton select");
    std::memcpy(&null, row + nullOffset, sizeof null);
    return null == 0;
  }
};

}  // namespace

ZORV_BENCH(save_wan) {
  testsupport::RelayedEditor start;
  rules::TFormCadastroRegraFormulario& editor = start.Editor();
  testsupport::TcpRelay& relay = start.Relay();
  RawServerClient raw(start.Server().ServerName(relay.Port()) + QLatin1Char(':') + start.DatabasePath(),
                      start.Server().User(), start.Server().Password());
  relay.SetDelay(kAtraso);
  const QStringList nomes = NomesParametros();
  const QString dados = bench::DadosDosParametros();

  int cod = 0;
  double nosso = 1e9, cru = 1e9;
  long idasNosso = 0, idasCru = 0;
  for (int run = 0; run < 2 * kRuns; ++run) {
    auto editorSide = [&] {
      const int c = ++cod;
      bench::TypeNewRule(editor, c, {kPrograma, kObservacoes, kMensagem, kComando, true}, nomes);
      testsupport::ScriptedUi().boxes.clear();
      relay.ResetCounters();
      nosso = std::min(nosso, bench::BestSeconds(1, [&] { editor.BitBtnGravarClick(); }));
      idasNosso = relay.RoundTrips();
      if (testsupport::ScriptedUi().BoxTexts() != QStringList{QStringLiteral("A Regra foi Cadastrada com sucesso!")})
        throw std::runtime_error("the editor's save showed " +
                                 testsupport::ScriptedUi().BoxTexts().join(QStringLiteral(" / ")).toStdString());
    };
    auto rawSide = [&] {
      const int c = ++cod;
      relay.ResetCounters();
      cru = std::min(cru, bench::BestSeconds(1, [&] { raw.Gravar(c, QStringLiteral("Regra %1").arg(c), nomes, dados); }));
      idasCru = relay.RoundTrips();
    };
    bench::InTurns(run, editorSide, rawSide);
  }
  relay.SetDelay(std::chrono::milliseconds(0));
  const QStringList gravados =
      start.Rows(QStringLiteral("select count(*), count(distinct CodRegra) from RegraFormularioParametro"));
  if (gravados != QStringList{QStringLiteral("%1|%2").arg(4 * kRuns * kParametros).arg(4 * kRuns)})
    throw std::runtime_error("the saves wrote " + gravados.join(',').toStdString());
  report("save_wan_parameters", kParametros);
  report("save_wan_delay_ms", static_cast<double>(kAtraso.count()));
  report("save_wan_ours_s", nosso);
  report("save_wan_raw_s", cru);
  report("save_wan_round_trips_ours", static_cast<double>(idasNosso));
  report("save_wan_round_trips_raw", static_cast<double>(idasCru));
  report("save_wan_ratio", nosso / cru);
}
