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

QString DadosDoParametro() {
  rules::DadosParametro d;
  d.TipoParametro = QStringLiteral("2 - Integer");
  d.NomeObjeto = QStringLiteral("EdtValor");
  d.FlagRetornaValor = QStringLiteral("Sim");
  return rules::EscreverDadosParametro(d);
}

// An input message of integers and texts; every text goes inline (the server converts a text
// to the blob a column needs), so that no blob costs round trips of its own.
class Mensagem {
 public:
  Mensagem(bench::RawStatus& st, int campos) : st_(st), campos_(campos) {}
  ~Mensagem() {
    if (meta_) meta_->release();
  }
  Mensagem(const Mensagem&) = delete;
  Mensagem& operator=(const Mensagem&) = delete;

  void Inteiro(int i, int32_t v) { Set(i, SQL_LONG, QByteArray(reinterpret_cast<const char*>(&v), sizeof v)); }
  void Texto(int i, const QString& s) { Set(i, SQL_VARYING, sysutils::ToWin1252(s)); }

  Firebird::IMessageMetadata* Meta() {
    Build();
    return meta_;
  }
  void* Buffer() {
    Build();
    return buffer_.data();
  }

 private:
  struct Valor {
    unsigned type = 0;
    QByteArray bytes;
  };
  void Set(int i, unsigned type, const QByteArray& bytes) {
    valores_.resize(static_cast<size_t>(campos_));
    if (valores_[i].type != type || (type == SQL_VARYING && valores_[i].bytes.size() != bytes.size())) dirty_ = true;
    valores_[i] = {type, bytes};
    filled_ = false;
  }
  void Build() {
    if (dirty_ || !meta_) {
      if (meta_) meta_->release();
      Firebird::IMetadataBuilder* b =
          Firebird::fb_get_master_interface()->getMetadataBuilder(&st_.wrapper, static_cast<unsigned>(campos_));
      for (int i = 0; i < campos_; ++i) {
        const Valor& v = valores_[i];
        b->setType(&st_.wrapper, i, v.type + 1);
        if (v.type == SQL_VARYING) {
          b->setLength(&st_.wrapper, i, static_cast<unsigned>(std::max<qsizetype>(1, v.bytes.size())));
          b->setCharSet(&st_.wrapper, i, 53);
        } else {
          b->setLength(&st_.wrapper, i, 4);
        }
      }
      meta_ = b->getMetadata(&st_.wrapper);
      b->release();
      st_.Check("metadata");
      buffer_.assign(meta_->getMessageLength(&st_.wrapper), 0);
      offsets_.clear();
      nulls_.clear();
      for (int i = 0; i < campos_; ++i) {
        offsets_.push_back(meta_->getOffset(&st_.wrapper, i));
        nulls_.push_back(meta_->getNullOffset(&st_.wrapper, i));
      }
      dirty_ = false;
    }
    if (filled_) return;
    for (int i = 0; i < campos_; ++i) {
      const Valor& v = valores_[i];
      std::memset(buffer_.data() + nulls_[i], 0, sizeof(short));
      if (v.type == SQL_VARYING) {
        const auto length = static_cast<uint16_t>(v.bytes.size());
        std::memcpy(buffer_.data() + offsets_[i], &length, sizeof length);
        std::memcpy(buffer_.data() + offsets_[i] + 2, v.bytes.constData(), length);
      } else {
        std::memcpy(buffer_.data() + offsets_[i], v.bytes.constData(), static_cast<size_t>(v.bytes.size()));
      }
    }
    filled_ = true;
  }

  bench::RawStatus& st_;
  int campos_;
  std::vector<Valor> valores_;
  Firebird::IMessageMetadata* meta_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::vector<unsigned> offsets_, nulls_;
  bool dirty_ = true;
  bool filled_ = false;
};

// The bare client on the server, with the system's character set, dialect and transaction options.
class RawServerClient {
 public:
  RawServerClient(const QString& attachName, const QString& user, const QString& password) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&st_.wrapper, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st_.wrapper, isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(&st_.wrapper, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&st_.wrapper, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&st_.wrapper, isc_dpb_sql_dialect, 3);
    Firebird::IProvider* provider = master->getDispatcher();
    att_ = provider->attachDatabase(&st_.wrapper, QFile::encodeName(attachName).constData(),
                                    dpb->getBufferLength(&st_.wrapper), dpb->getBuffer(&st_.wrapper));
    provider->release();
    dpb->dispose();
    st_.Check("attach");
  }
  ~RawServerClient() { att_->detach(&st_.wrapper); }
  RawServerClient(const RawServerClient&) = delete;
  RawServerClient& operator=(const RawServerClient&) = delete;

  // The save's statements: the duplicate check, the rule insert, per parameter the look-up by its
  // quoted name and the parameter insert; all in one transaction, the look-ups as singleton
  // selects that come back with their row, the inserts with their texts inline.
  void Gravar(int cod, const QString& nomeRegra, const QStringList& nomes, const QString& dados) {
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_wait};
    Firebird::ITransaction* tra = att_->startTransaction(&st_.wrapper, sizeof tpb, tpb);
    st_.Check("start");
    if (Existe(tra, rules::sql::TextoDe(rules::sql::RegraDuplicada(kPrograma, nomeRegra))))
      throw std::runtime_error("the raw save found its rule stored already");
    {
      Mensagem m(st_, 12);
      m.Inteiro(0, cod);
      m.Texto(1, kPrograma);
      m.Texto(2, nomeRegra);
      m.Texto(3, kObservacoes);
      m.Texto(4, kComando);
      m.Texto(5, kMensagem);
      m.Inteiro(6, 14);
      m.Inteiro(7, 1);
      m.Inteiro(8, 0);
      m.Texto(9, QString());
      m.Inteiro(10, 0);
      m.Inteiro(11, 6);
      att_->execute(&st_.wrapper, tra, 0, Posicional(rules::sql::InserirRegra()).constData(), 3, m.Meta(), m.Buffer(),
                    nullptr, nullptr);
      st_.Check("insert rule");
    }
    Firebird::IStatement* insParam =
        att_->prepare(&st_.wrapper, tra, 0, Posicional(rules::sql::InserirParametro()).constData(), 3, 0);
    st_.Check("prepare");
    Mensagem m(st_, 3);
    for (const QString& nome : nomes) {
      if (Existe(tra, rules::sql::TextoDe(rules::sql::LocalizarParametro(cod, nome))))
        throw std::runtime_error("the raw save found a parameter of a new rule");
      m.Inteiro(0, cod);
      m.Texto(1, nome);
      m.Texto(2, dados);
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
  // The statement's lines with '?' for its named parameters, in the connection's character set.
  static QByteArray Posicional(const QStringList& linhas) {
    return sysutils::ToWin1252(driver::ToPositional(rules::sql::TextoDe(linhas), driver::SqlLanguage::Firebird).text);
  }

  bench::RawStatus st_;
  Firebird::IAttachment* att_ = nullptr;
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
  const QString dados = DadosDoParametro();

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
