// The rule windows against the bare Firebird client, embedded, in the same run.
//
// save_ratio: saving a new rule with 200 parameters through the editor's own operations, in one
// transaction as "&Gravar" does (the rule insert, then per parameter the look-up and the insert),
// against the same statements on the bare client in one transaction. Target: at most 1.2.
//
// browser_open_ratio: opening the rule browser on 100,000 rules until its grid holds them, against
// the bare fetch of the browse statement decoding every value. Target: at most 1.15.
//
// Each ratio comes with its processor-time twin (*_cpu_ratio), which other work on a shared
// machine hardly moves.
//
// browser_filter_ms: one keystroke in the browser's filter field on those 100,000 rules, the grid
// repainted: the slowest keystroke of typing a word and erasing it again, each keystroke the best
// of the runs. Target: at most 30 ms. browser_filter_cpu_ms: the same in processor time.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "BenchRegistry.h"
#include "EditorRule.h"
#include "RawFirebird.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/dataset/DBGrids.h"
#include "platform/sysutils/Win1252.h"
#include "platform/ui/Memo.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/ConsultaRegraFormulario.h"
#include "rules/URegraSQL.h"
#include "support/EditorStartup.h"

namespace {

constexpr int kParametros = 200;
constexpr int kRegras = 100000;
// Best of many runs: one save takes some 15 ms, most of it waiting for the disk at the commit,
// and the machine is shared.
constexpr int kSaveRuns = 25;
constexpr int kBrowseRuns = 5;

// An input message built field by field: integers, WIN1252 texts and text blobs.
class Mensagem {
 public:
  enum Tipo { Inteiro, Texto, Memo };
  Mensagem(bench::RawStatus& st, const std::vector<Tipo>& tipos) : st_(st) {
    Firebird::IMetadataBuilder* b =
        Firebird::fb_get_master_interface()->getMetadataBuilder(&st_.wrapper, static_cast<unsigned>(tipos.size()));
    for (unsigned i = 0; i < tipos.size(); ++i) {
      switch (tipos[i]) {
        case Inteiro:
          b->setType(&st_.wrapper, i, SQL_LONG + 1);
          b->setLength(&st_.wrapper, i, 4);
          break;
        case Texto:
          b->setType(&st_.wrapper, i, SQL_VARYING + 1);
          b->setLength(&st_.wrapper, i, 4000);
          b->setCharSet(&st_.wrapper, i, 53);
          break;
        case Memo:
          b->setType(&st_.wrapper, i, SQL_BLOB + 1);
          b->setSubType(&st_.wrapper, i, isc_blob_text);
          b->setLength(&st_.wrapper, i, 8);
          b->setCharSet(&st_.wrapper, i, 53);
          break;
      }
    }
    meta_ = b->getMetadata(&st_.wrapper);
    b->release();
    st_.Check("metadata");
    buffer_.assign(meta_->getMessageLength(&st_.wrapper), 0);
    for (unsigned i = 0; i < tipos.size(); ++i) {
      offsets_.push_back(meta_->getOffset(&st_.wrapper, i));
      std::memset(buffer_.data() + meta_->getNullOffset(&st_.wrapper, i), 0, sizeof(short));
    }
  }
  ~Mensagem() { meta_->release(); }
  void SetInteiro(int i, int32_t v) { std::memcpy(buffer_.data() + offsets_[i], &v, sizeof v); }
  void SetTexto(int i, const QString& s) {
    const QByteArray b = sysutils::ToWin1252(s);
    const auto length = static_cast<uint16_t>(b.size());
    std::memcpy(buffer_.data() + offsets_[i], &length, sizeof length);
    std::memcpy(buffer_.data() + offsets_[i] + 2, b.constData(), length);
  }
  void SetMemo(int i, Firebird::IAttachment* att, Firebird::ITransaction* tra, const QString& s) {
    const QByteArray b = sysutils::ToWin1252(s);
    ISC_QUAD id;
    Firebird::IBlob* blob = att->createBlob(&st_.wrapper, tra, &id, 0, nullptr);
    if (!b.isEmpty()) blob->putSegment(&st_.wrapper, static_cast<unsigned>(b.size()), b.constData());
    blob->close(&st_.wrapper);
    st_.Check("blob");
    std::memcpy(buffer_.data() + offsets_[i], &id, sizeof id);
  }
  Firebird::IMessageMetadata* Meta() const { return meta_; }
  void* Buffer() { return buffer_.data(); }

 private:
  bench::RawStatus& st_;
  Firebird::IMessageMetadata* meta_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::vector<unsigned> offsets_;
};

// A bare attachment with the same character set, dialect and transaction options as the system's.
class RawClient : public bench::RawAttachment {
 public:
  explicit RawClient(const QString& path) : RawAttachment(path) {}

  // The save as the editor sends it: the rule insert, then per parameter the look-up by its
  // quoted name (its text differs for every name) and the parameter insert (one text, prepared once).
  void Gravar(int cod, const QStringList& nomes, const QString& dados) {
    Firebird::ITransaction* tra = Begin();
    {
      Firebird::IStatement* ins = Prepare(tra, QStringLiteral(
          "Insert Into RegraFormulario(CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, "
          "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, "
          "MomentoValidacao) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"));
      Mensagem m(st_, {Mensagem::Inteiro, Mensagem::Texto, Mensagem::Texto, Mensagem::Texto, Mensagem::Memo,
                       Mensagem::Texto, Mensagem::Inteiro, Mensagem::Inteiro, Mensagem::Inteiro, Mensagem::Memo,
                       Mensagem::Inteiro, Mensagem::Inteiro});
      m.SetInteiro(0, cod);
      m.SetTexto(1, QStringLiteral("Programa"));
      m.SetTexto(2, QStringLiteral("Regra %1").arg(cod));
      m.SetTexto(3, QStringLiteral("Observação"));
      m.SetMemo(4, att_, tra, QStringLiteral("Select 1 From Cliente Where CodCliente = :P0"));
      m.SetTexto(5, QStringLiteral("Mensagem de validação"));
      m.SetInteiro(6, 14);
      m.SetInteiro(7, 1);
      m.SetInteiro(8, 0);
      m.SetMemo(9, att_, tra, QString());
      m.SetInteiro(10, 0);
      m.SetInteiro(11, 6);
      ins->execute(&st_.wrapper, tra, m.Meta(), m.Buffer(), nullptr, nullptr);
      st_.Check("insert rule");
      ins->free(&st_.wrapper);
    }
    Firebird::IStatement* insParam = Prepare(tra, QStringLiteral(
        "Insert Into RegraFormularioParametro(CodRegra, NomeParametro, DadosParametro, StatusTransacao) "
        "Values (?, ?, ?, 1)"));
    Mensagem m(st_, {Mensagem::Inteiro, Mensagem::Texto, Mensagem::Memo});
    for (const QString& nome : nomes) {
      Firebird::IStatement* busca = Prepare(tra, rules::sql::TextoDe(rules::sql::LocalizarParametro(cod, nome)));
      Firebird::IMessageMetadata* out = busca->getOutputMetadata(&st_.wrapper);
      std::vector<unsigned char> row(out->getMessageLength(&st_.wrapper));
      Firebird::IResultSet* rs = busca->openCursor(&st_.wrapper, tra, nullptr, nullptr, out, 0);
      st_.Check("open");
      const bool existe = rs->fetchNext(&st_.wrapper, row.data()) == Firebird::IStatus::RESULT_OK;
      rs->close(&st_.wrapper);
      out->release();
      busca->free(&st_.wrapper);
      if (existe) throw std::runtime_error("the raw save found a parameter of a new rule");
      m.SetInteiro(0, cod);
      m.SetTexto(1, nome);
      m.SetMemo(2, att_, tra, dados);
      insParam->execute(&st_.wrapper, tra, m.Meta(), m.Buffer(), nullptr, nullptr);
      st_.Check("insert parameter");
    }
    insParam->free(&st_.wrapper);
    tra->commit(&st_.wrapper);
    st_.Check("commit");
  }

  // The browse statement through a minimal loop: one buffer, every value decoded to a QString
  // and kept.
  int64_t Consultar() {
    std::vector<int32_t> codes;
    std::vector<QString> texts;
    FetchRows(rules::sql::TextoDe(rules::sql::ConsultarRegras()),
              [&](int32_t code, std::vector<QString>& row) {
                codes.push_back(code);
                for (QString& t : row) texts.push_back(std::move(t));
              });
    return static_cast<int64_t>(codes.size());
  }
};

QStringList NomesParametros() {
  QStringList nomes;
  for (int i = 0; i < kParametros; ++i) nomes << QStringLiteral("Parametro%1").arg(i, 3, 10, QLatin1Char('0'));
  return nomes;
}

const QString kDados = QStringLiteral("TipoParametro=2#NomeObjeto=EdtValor#FlagRetornaValor=Sim#ValorFixo=#");

}  // namespace

ZORV_BENCH(rules_save_and_browse) {
  testsupport::EditorStartup start({QStringLiteral(
      "execute block as\n"
      "declare i integer = 1;\n"
      "begin\n"
      "  while (i <= %1) do begin\n"
      "    insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao,\n"
      "      AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, StatusTransacao, FlagComandoExecucao, MomentoValidacao)\n"
      "    values (:i, 'frmCadastroPedido' || mod(:i, 97),\n"
      "      'Validação do limite de crédito do cliente nº ' || :i,\n"
      "      'Regra criada para a área de produção. Verifica o limite de crédito antes de gravar o pedido '"
      " || 'e a situação cadastral do cliente; em caso de pendência a operação é recusada. Código ' || :i,\n"
      "      'O cliente não possui limite de crédito disponível para esta operação (' || :i || ').',\n"
      "      14, 1, 0, 1, 0, 6);\n"
      "    i = i + 1;\n"
      "  end\n"
      "end")
                                        .arg(kRegras)});
  rules::TFormCadastroRegraFormulario& editor = start.Editor();
  RawClient raw(start.Database().Path());
  const QStringList nomes = NomesParametros();
  driver::TSQLConnection* conexao = dataaccess::VetorConexoes[dataaccess::ConexaoPadrao].ConexaoSQL;

  // Both sides alternate, each run on new codes, so that every parameter is an insert.
  int cod = kRegras;
  bench::BestTiming nosso, cru;
  for (int run = 0; run < 2 * kSaveRuns; ++run) {
    auto editorSide = [&] {
      const int c = ++cod;
      bench::TypeNewRule(editor, c,
                         {QStringLiteral("Programa"), QStringLiteral("Observação"), QStringLiteral("Mensagem de validação"),
                          QStringLiteral("Select 1 From Cliente Where CodCliente = :P0")},
                         nomes);
      nosso.Add(bench::Time([&] {
        conexao->StartTransaction();
        editor.GravarRegra();
        editor.GravarParametros();
        conexao->Commit();
      }));
    };
    auto rawSide = [&] {
      const int c = ++cod;
      cru.Add(bench::Time([&] { raw.Gravar(c, nomes, kDados); }));
    };
    bench::InTurns(run, editorSide, rawSide);
  }
  const QStringList gravados = start.Rows(QStringLiteral(
      "select count(*), count(distinct CodRegra) from RegraFormularioParametro"));
  if (gravados != QStringList{QStringLiteral("%1|%2").arg(4 * kSaveRuns * kParametros).arg(4 * kSaveRuns)})
    throw std::runtime_error("the saves wrote " + gravados.join(',').toStdString());
  report("save_parameters", kParametros);
  report("save_ours_s", nosso.wall);
  report("save_raw_s", cru.wall);
  report("save_ratio", nosso.wall / cru.wall);
  // Processor time leaves out the waits for the disk at each commit, which both sides share.
  report("save_cpu_ratio", nosso.cpu / cru.cpu);

  // The browser: created, shown (its showing reads the list) and holding every row in its grid.
  bench::BestTiming abrir, buscar;
  // Best of the runs for each keystroke, by its place in the typing.
  const QString palavra = QStringLiteral("cliente nº 42424");
  std::vector<bench::BestTiming> teclas(static_cast<size_t>(2 * palavra.size()));
  for (int run = 0; run < 2 * kBrowseRuns; ++run) {
    auto browserSide = [&] {
      auto consulta = std::make_unique<rules::TFormConsultaRegraFormulario>(&editor);
      int linhas = 0;
      abrir.Add(bench::Time([&] {
        consulta->show();
        QApplication::processEvents();
        linhas = consulta->DBGridConsulta()->model()->rowCount();
      }));
      if (linhas < kRegras) throw std::runtime_error("the browser's grid holds " + std::to_string(linhas) + " rows");
      TAdvEdit* filtro = consulta->EditFiltro();
      size_t tecla = 0;
      auto digitar = [&](int key, const QString& texto) {
        teclas[tecla++].Add(bench::Time([&] {
          QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
          QApplication::sendEvent(filtro, &press);
          QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
          QApplication::sendEvent(filtro, &release);
          consulta->DBGridConsulta()->viewport()->repaint();
        }));
      };
      for (QChar c : palavra) digitar(0, QString(c));
      const int achadas = consulta->DBGridConsulta()->model()->rowCount();
      for (int i = 0; i < palavra.size(); ++i) digitar(Qt::Key_Backspace, QString(QChar(8)));
      if (achadas != 1 || consulta->DBGridConsulta()->model()->rowCount() != linhas)
        throw std::runtime_error("the browser's filter kept " + std::to_string(achadas) + " rows");
      consulta->close();
    };
    auto rawSide = [&] {
      int64_t linhas = 0;
      buscar.Add(bench::Time([&] { linhas = raw.Consultar(); }));
      if (linhas < kRegras) throw std::runtime_error("the raw fetch read too few rows");
    };
    bench::InTurns(run, browserSide, rawSide);
  }
  report("browser_rows", kRegras);
  report("browser_open_s", abrir.wall);
  report("browser_fetch_raw_s", buscar.wall);
  report("browser_open_ratio", abrir.wall / buscar.wall);
  report("browser_open_cpu_ratio", abrir.cpu / buscar.cpu);
  double pior = 0, piorCpu = 0;
  for (const bench::BestTiming& t : teclas) {
    pior = std::max(pior, t.wall);
    piorCpu = std::max(piorCpu, t.cpu);
  }
  report("browser_filter_ms", 1000 * pior);
  report("browser_filter_cpu_ms", 1000 * piorCpu);
}
