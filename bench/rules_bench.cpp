// The rule browser against the bare Firebird client, embedded, in the same run (the editor's save
// is in save_bench.cpp).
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

constexpr int kRegras = 100000;
constexpr int kBrowseRuns = 5;

// A bare attachment with the same character set, dialect and transaction options as the system's.
class RawClient : public bench::RawAttachment {
 public:
  explicit RawClient(const QString& path) : RawAttachment(path) {}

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

}  // namespace

ZORV_BENCH(rules_browse) {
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
