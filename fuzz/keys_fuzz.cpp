// Plays random keys, pastes, clicks and focus changes on a formatted edit of every kind (and on the
// date calculator that F2 opens). Nothing may crash, no exception other than the conversion error
// may leave an event handler, a fixed-pattern control whose text has its mask's length keeps
// that length after every key that is not a paste, and a date that passes the date check reads as
// a date.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/TAdvEditP.h"
#include "controls/advVencimento.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Ui.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// The bytes of the current input, read one at a time (0 once exhausted).
struct Leitor {
  const uint8_t* dados = nullptr;
  size_t tamanho = 0;
  size_t posicao = 0;
  bool Fim() const { return posicao >= tamanho; }
  uint8_t Byte() { return Fim() ? 0 : dados[posicao++]; }
};
Leitor g_leitor;
int g_profundidade = 0;

[[noreturn]] void Falha(const char* motivo, const QString& detalhe = QString()) {
  std::fprintf(stderr, "keys_fuzz: %s %s\n", motivo, detalhe.toLocal8Bit().constData());
  std::abort();
}

// The conversion error is the one exception allowed out of a handler: the application's error
// display catches it here, as the crash reporter will.
class AplicacaoFuzz : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const sysutils::EConvertError&) {
      return true;
    } catch (const std::exception& e) {
      Falha("unexpected exception:", QString::fromUtf8(e.what()));
    }
  }
};

void TocarNoDialogo(TFormAdvVencimento& calculadora);
bool AgirSemConferir(TAdvEdit* edit, const std::vector<TAdvEdit*>& outros);

// Answers every box at once and plays the calculator from the input.
class UiFuzz : public ui::IUiService {
 public:
  int MessageBox(const ui::MessageRequest&) override { return ui::mrOk; }
  int ExecModal(QDialog* dialogo) override {
    dialogo->show();
    if (auto* calculadora = qobject_cast<TFormAdvVencimento*>(dialogo); calculadora && g_profundidade < 3) {
      ++g_profundidade;
      TocarNoDialogo(*calculadora);
      --g_profundidade;
    }
    const int resultado = g_leitor.Byte() & 1 ? ui::mrOk : ui::mrCancel;
    dialogo->done(resultado);
    return resultado;
  }
  QString SaveFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
  QString OpenFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
};

struct Tecla {
  Qt::Key tecla;
  Qt::KeyboardModifiers modificadores;
  const char* texto;  // nullptr: none
  bool colar;         // a paste key: the result follows the clipboard, not the pattern
};

// The calculator writes a full date, whatever the mask: a short date mask has no fixed length.
bool GuardaComprimento(const TAdvEdit* edit, const Tecla& t) {
  if (t.colar) return false;
  return t.tecla != Qt::Key_F2 || edit->advMask() == QStringLiteral("##/##/####");
}

const Tecla kTeclas[] = {
    {Qt::Key_0, Qt::NoModifier, "0", false},         {Qt::Key_1, Qt::NoModifier, "1", false},
    {Qt::Key_5, Qt::NoModifier, "5", false},         {Qt::Key_9, Qt::NoModifier, "9", false},
    {Qt::Key_A, Qt::NoModifier, "a", false},         {Qt::Key_Z, Qt::ShiftModifier, "Z", false},
    {Qt::Key_Comma, Qt::NoModifier, ",", false},     {Qt::Key_Period, Qt::NoModifier, ".", false},
    {Qt::Key_Minus, Qt::NoModifier, "-", false},     {Qt::Key_Slash, Qt::NoModifier, "/", false},
    {Qt::Key_Space, Qt::NoModifier, " ", false},     {Qt::Key_unknown, Qt::NoModifier, "\xc3\xa9", false},
    {Qt::Key_Backspace, Qt::NoModifier, nullptr, false}, {Qt::Key_Delete, Qt::NoModifier, nullptr, false},
    {Qt::Key_Delete, Qt::ShiftModifier, nullptr, false}, {Qt::Key_Delete, Qt::ControlModifier, nullptr, false},
    {Qt::Key_Left, Qt::NoModifier, nullptr, false},  {Qt::Key_Right, Qt::NoModifier, nullptr, false},
    {Qt::Key_Left, Qt::ShiftModifier, nullptr, false}, {Qt::Key_Right, Qt::ShiftModifier, nullptr, false},
    {Qt::Key_Home, Qt::NoModifier, nullptr, false},  {Qt::Key_End, Qt::ShiftModifier, nullptr, false},
    {Qt::Key_Return, Qt::NoModifier, nullptr, false}, {Qt::Key_Escape, Qt::NoModifier, nullptr, false},
    {Qt::Key_F2, Qt::NoModifier, nullptr, false},    {Qt::Key_C, Qt::ControlModifier, nullptr, false},
    {Qt::Key_X, Qt::ControlModifier, nullptr, false}, {Qt::Key_V, Qt::ControlModifier, nullptr, true},
    {Qt::Key_Insert, Qt::ShiftModifier, nullptr, true}, {Qt::Key_Insert, Qt::ControlModifier, nullptr, false},
    {Qt::Key_Z, Qt::ControlModifier, nullptr, false}, {Qt::Key_A, Qt::ControlModifier, nullptr, false},
};

const char kAlfabeto[] = "0123456789,.-/ aZx$\t";

void Teclar(QWidget* alvo, const Tecla& t) {
  if (t.tecla == Qt::Key_unknown) {
    QKeyEvent evento(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(t.texto));
    QApplication::sendEvent(alvo, &evento);
    return;
  }
  QTest::keyClick(alvo, t.tecla, t.modificadores);
}

QString TextoDaEntrada() {
  const int tamanho = g_leitor.Byte() % 14;
  QString texto;
  for (int i = 0; i < tamanho; ++i) texto += QLatin1Char(kAlfabeto[g_leitor.Byte() % (sizeof kAlfabeto - 1)]);
  return texto;
}

// A date the check lets through is one the date reading reads (F2 and the calculator rely on it).
void ConferirData(TAdvEdit* edit) {
  if (edit->advTratamento() != TAdvEdit::Data || !edit->advDataValida()) return;
  try {
    (void)edit->advGetData();
  } catch (const sysutils::EConvertError&) {
    Falha("the date check passed a text the date reading refuses:", edit->text());
  }
}

// One action on the control; answers false when the input is used up.
bool Agir(TAdvEdit* edit, const std::vector<TAdvEdit*>& outros) {
  const bool continua = AgirSemConferir(edit, outros);
  ConferirData(edit);
  return continua;
}

bool AgirSemConferir(TAdvEdit* edit, const std::vector<TAdvEdit*>& outros) {
  if (g_leitor.Fim()) return false;
  const uint8_t acao = g_leitor.Byte();
  const int nTeclas = static_cast<int>(sizeof kTeclas / sizeof kTeclas[0]);
  if (acao < 200) {
    const Tecla& t = kTeclas[acao % nTeclas];
    const bool padraoFixo = TAdvEdit::EhPadraoFixo(edit->advTratamento());
    const bool noComprimento = edit->text().size() == edit->advMask().size();
    const QString antes = edit->text();
    Teclar(edit, t);
    if (padraoFixo && noComprimento && GuardaComprimento(edit, t) && edit->text().size() != edit->advMask().size())
      Falha("fixed pattern lost its length:", antes + QStringLiteral(" -> ") + edit->text());
    return true;
  }
  switch (acao % 6) {
    case 0:
      QGuiApplication::clipboard()->setText(TextoDaEntrada());
      break;
    case 1: {
      const int tamanho = static_cast<int>(edit->text().size()) + 2;
      edit->SetSelStart(g_leitor.Byte() % tamanho);
      edit->SetSelLength(g_leitor.Byte() % tamanho);
      break;
    }
    case 2: {
      // Focus moves to another control and back: exit and enter behaviours.
      if (!outros.empty()) outros[g_leitor.Byte() % outros.size()]->setFocus(Qt::TabFocusReason);
      edit->setFocus(Qt::TabFocusReason);
      break;
    }
    case 3: {
      std::unique_ptr<QMenu> menu(edit->CriarMenuContexto());
      const QList<QAction*> acoes = menu->actions();
      QAction* escolhida = acoes.value(g_leitor.Byte() % acoes.size());
      if (escolhida && escolhida->isEnabled() && !escolhida->isSeparator()) escolhida->trigger();
      break;
    }
    case 4: {
      const QPoint ponto(g_leitor.Byte() % std::max(1, edit->width()), edit->height() / 2);
      QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, ponto);
      break;
    }
    default:
      edit->setText(TextoDaEntrada());
      break;
  }
  return true;
}

void TocarNoDialogo(TFormAdvVencimento& calculadora) {
  std::vector<TAdvEdit*> campos{calculadora.EditDataInicial, calculadora.EditDias};
  const int acoes = g_leitor.Byte() % 8;
  for (int i = 0; i < acoes; ++i) {
    const uint8_t escolha = g_leitor.Byte();
    if (escolha % 4 == 3) {
      calculadora.ComboBox1->setCurrentIndex(escolha / 4 % 4);
      QCoreApplication::processEvents();
      continue;
    }
    if (!Agir(campos[escolha % 2], campos)) break;
  }
}

struct Cenario {
  QWidget janela;
  std::vector<TAdvEdit*> edits;

  Cenario() {
    auto* layout = new QVBoxLayout(&janela);
    for (int t = 0; t < TAdvEdit::kQuantidadeTratamentos; ++t) {
      auto* edit = new TAdvEdit(&janela);
      edit->setAdvTratamento(static_cast<TipoTratamento>(t));
      layout->addWidget(edit);
      edits.push_back(edit);
    }
    // A few stored settings found in the windows: a short date mask, a limited amount, a
    // read-only date and a different picture.
    edits[TAdvEdit::Data]->setAdvValorPadrao(QStringLiteral("$date"));
    edits[TAdvEdit::Numero]->setMaxLength(4);
    edits[TAdvEdit::CodigoBanco]->setAdvMask(QStringLiteral("##.###"));
    auto* somenteLeitura = new TAdvEdit(&janela);
    somenteLeitura->setAdvTratamento(TAdvEdit::Data);
    somenteLeitura->setReadOnly(true);
    layout->addWidget(somenteLeitura);
    edits.push_back(somenteLeitura);
    auto* curta = new TAdvEdit(&janela);
    curta->setAdvTratamento(TAdvEdit::Data);
    curta->setAdvMask(QStringLiteral("##/##/##"));
    curta->setAdvValorPadrao(QStringLiteral("  /  /  "));
    layout->addWidget(curta);
    edits.push_back(curta);
    auto* valor = new TAdvEdit(&janela);
    valor->setAdvTratamento(TAdvEdit::ValorSinal);
    valor->setAdvMask(QStringLiteral("#0.000"));
    layout->addWidget(valor);
    edits.push_back(valor);
    janela.show();
    janela.activateWindow();
    (void)QTest::qWaitForWindowActive(&janela);
  }
};

Cenario* g_cenario = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Kept until the process ends: Qt's windows must not be destroyed by the exit handlers, after
  // Qt's own thread data is gone.
  new AplicacaoFuzz(*argc, *argv);
  ui::SetUi(new UiFuzz);
  g_cenario = new Cenario;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  g_leitor = Leitor{dados, tamanho, 0};
  auto& edits = g_cenario->edits;
  // Every input starts from the controls' defaults.
  for (TAdvEdit* edit : edits) {
    try {
      edit->advLimpar();
    } catch (const sysutils::EConvertError&) {
      edit->setText(QString());
    }
  }
  TAdvEdit* edit = edits[g_leitor.Byte() % edits.size()];
  edit->setFocus(Qt::TabFocusReason);
  while (!g_leitor.Fim()) {
    if (g_leitor.Byte() == 0xFF) {  // switch to another control
      edit = edits[g_leitor.Byte() % edits.size()];
      edit->setFocus(Qt::TabFocusReason);
      continue;
    }
    if (!Agir(edit, edits)) break;
  }
  QCoreApplication::processEvents();
  // No event loop runs here: objects Qt deletes later (the calculator's window parts) go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
