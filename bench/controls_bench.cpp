// Figures of the formatted edit: the cost of one key through the two-stage processing, of one
// normalisation, and of one date calculator round trip from a Data field.
#include <QTest>
#include <QWidget>

#include "BenchRegistry.h"
#include "controls/TAdvEditP.h"
#include "controls/advVencimento.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

ZORV_BENCH(controls_keys) {
  QWidget janela;
  auto* data = new TAdvEdit(&janela);
  data->setAdvTratamento(TAdvEdit::Data);
  janela.show();
  constexpr int kDatas = 200;
  const double segundos = bench::BestSeconds(3, [&] {
    for (int i = 0; i < kDatas; ++i) {
      data->advLimpar();
      data->SetSelStart(0);
      QTest::keyClicks(data, QStringLiteral("25122024"));
    }
  });
  report("controls_key_event_us", segundos / (kDatas * 8) * 1e6);
}

ZORV_BENCH(controls_normalisation) {
  TAdvEdit valor;
  valor.setAdvTratamento(TAdvEdit::Valor);
  constexpr int kVezes = 20000;
  const double segundos = bench::BestSeconds(3, [&] {
    for (int i = 0; i < kVezes; ++i) {
      valor.setText(QString::number(i) + QStringLiteral("4,5"));
      valor.advFormatar();
    }
  });
  report("controls_advFormatar_valor_us", segundos / kVezes * 1e6);
}

ZORV_BENCH(controls_calculator) {
  testsupport::ScriptedUiService servico;
  ui::IUiService* anterior = ui::SetUi(&servico);
  QWidget janela;
  auto* data = new TAdvEdit(&janela);
  data->setAdvTratamento(TAdvEdit::Data);
  data->setText(QStringLiteral("15/03/2024"));
  janela.show();
  constexpr int kVezes = 50;
  const double segundos = bench::BestSeconds(3, [&] {
    for (int i = 0; i < kVezes; ++i) {
      servico.modalHandlers.push_back([](QDialog* d) {
        static_cast<TFormAdvVencimento*>(d)->EditDias->advSetInteiro(1);
        d->done(ui::mrOk);
        return int(ui::mrOk);
      });
      data->AbrirCalculadoraData();
      // What the program's event loop does between two presses of F2.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  });
  ui::SetUi(anterior);
  report("controls_calculator_round_trip_ms", segundos / kVezes * 1e3);
}
