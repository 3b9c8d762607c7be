/*
 * Checks the path from a database error to the user's answer: error texts and marks are classified
 * as lost connection or deadlock, the message for the dialog is built, and the reconnection dialog
 * is then driven by timer, mouse and keyboard. Tables of parameters carry the classification
 * cases, the description of the dialog's parts and the effect of Enter. The tests share
 * process-wide state, namely the switch TextoDeErroClassificado and the dialog's static timer
 * interval, so the fixtures that change them put the normal value back in TearDown. The interval
 * is set before a dialog is built, and a very long one keeps the countdown from closing the dialog
 * while a test inspects it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

using namespace dataaccess;
using testsupport::ScriptedUi;

// One driver message and the verdict expected for it. The name becomes part of the generated
// test's name, so it must be unique in its table and hold only ASCII letters, digits and
// underscores.
struct Mensagem {
  const char* nome;
  // UTF-8 bytes, read back with fromUtf8; the accents matter because an accented letter must match
  // its fragment exactly.
  const char* texto;
  bool perdida;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure;
// without it the struct would be dumped as raw bytes.
void PrintTo(const Mensagem& m, std::ostream* os) { *os << m.nome; }

class ErroDeConexaoTeste : public testing::TestWithParam<Mensagem> {};

// Two rows show the rule side by side: "VíNCULO DE COMUNICAçãO" still matches because only its
// ASCII letters changed case, while "VÍNCULO DE COMUNICAÇÃO" does not, since Í, Ç and Ã are not
// folded to í, ç and ã.
TEST_P(ErroDeConexaoTeste, FragmentsFoldOnlyAsciiLetters) {
  EXPECT_EQ(ErroDeConexao(QString::fromUtf8(GetParam().texto)), GetParam().perdida) << GetParam().texto;
}

INSTANTIATE_TEST_SUITE_P(
    Mensagens, ErroDeConexaoTeste,
    testing::Values(
        // The ten fragments, each inside a driver's text.
        Mensagem{"cancelamento_pelo_host_remoto",
                 "Erro: Foi forçado o cancelamento de uma conexão existente pelo host remoto.", true},
        Mensagem{"communication_link_failure", "[FreeTDS][SQL Server]Communication link failure", true},
        Mensagem{"unable_to_complete_network_request",
                 "Unable to complete network request to host \"db1\".\nError reading data from the connection.", true},
        Mensagem{"could_not_open_a_connection", "[DBNETLIB]Could not open a connection to SQL Server [53]", true},
        Mensagem{"pipes_nomeados", "SQL Server Error: Provedor de Pipes Nomeados: Não foi possível abrir", true},
        Mensagem{"semaforo", "TCP Provider: O tempo limite do semáforo expirou.", true},
        Mensagem{"erro_geral_de_rede", "[DBNETLIB]Erro geral de rede. Verifique a documentação da rede.", true},
        Mensagem{"falha_de_vinculo", "[Microsoft][ODBC SQL Server Driver]Falha de vínculo de comunicação", true},
        Mensagem{"nome_da_rede", "Provedor TCP: O nome da rede especificado não está mais disponível.", true},
        Mensagem{"external_exception", "External exception C0000006", true},
        // Letter case: ASCII letters fold, accented ones do not.
        Mensagem{"capitais_ascii", "COMMUNICATION LINK FAILURE", true},
        Mensagem{"minusculas", "unable to complete network request to host", true},
        Mensagem{"so_ascii_em_capitais", "FALHA DE VíNCULO DE COMUNICAçãO", true},
        Mensagem{"acentuadas_em_capitais", "FALHA DE VÍNCULO DE COMUNICAÇÃO", false},
        Mensagem{"fragmento_pela_metade", "Unable to complete network request", false},
        Mensagem{"outro_erro", "violation of PRIMARY or UNIQUE KEY constraint", false},
        Mensagem{"vazia", "", false}),
    [](const testing::TestParamInfo<Mensagem>& info) { return std::string(info.param.nome); });

// An error is read by its mark first, then by its text. With the text of classified errors
// switched off, a back end's failure counts by its mark alone while a text from elsewhere still
// counts by its fragments.
struct ErroMarcado {
  const char* nome;
  // Held through a pointer to the base so that one table can mix plain Exception and
  // EDatabaseError objects; the pointed-to object keeps its own class and mark.
  std::shared_ptr<const sysutils::Exception> erro;
  bool perdida;         // read as a lost connection, text on
  bool perdidaSoMarca;  // and with the text of classified errors off
  // The same pair for the deadlock verdict: first with the text of classified errors on, then with
  // it off.
  bool deadlock;
  bool deadlockSoMarca;
};
void PrintTo(const ErroMarcado& e, std::ostream* os) { *os << e.nome; }

class ErroLidoPelaMarca : public testing::TestWithParam<ErroMarcado> {
 protected:
  // The switch is global and the test body leaves it off. TearDown also runs after a failed check,
  // so later tests start with the text being read again.
  void TearDown() override { TextoDeErroClassificado = true; }
};

// The order matters: the first two checks need the switch still on, the last two need it off. For
// the rule's text marked Other, the verdicts go from true and true to false and false, because the
// mark then outweighs the words. An error built without a mark keeps its verdict in both halves.
TEST_P(ErroLidoPelaMarca, MarkFirstTextSecond) {
  const ErroMarcado& e = GetParam();
  EXPECT_EQ(ErroDeConexao(*e.erro), e.perdida);
  EXPECT_EQ(ErroDeDeadlock(*e.erro), e.deadlock);
  TextoDeErroClassificado = false;
  EXPECT_EQ(ErroDeConexao(*e.erro), e.perdidaSoMarca);
  EXPECT_EQ(ErroDeDeadlock(*e.erro), e.deadlockSoMarca);
}

// Builds a marked error, as a back end would raise it. The rows that need an unmarked error
// construct it directly, because even TDatabaseFault::Other counts as a mark and silences the text
// once the switch is off.
std::shared_ptr<const sysutils::Exception> Falha(const char* texto, sysutils::TDatabaseFault falha) {
  return std::make_shared<sysutils::EDatabaseError>(QString::fromUtf8(texto), falha);
}

INSTANTIATE_TEST_SUITE_P(
    Erros, ErroLidoPelaMarca,
    testing::Values(
        ErroMarcado{"perdida_marcada_sem_fragmento",
                    Falha("connection shutdown", sysutils::TDatabaseFault::ConnectionLost), true, true, false, false},
        ErroMarcado{"bloqueio_marcado_sem_a_palavra",
                    Falha("Lock request time out period exceeded.", sysutils::TDatabaseFault::LockConflict), false,
                    false, true, true},
        // A message typed into a rule, raised by the server as an ordinary failure.
        ErroMarcado{"texto_de_uma_regra_numa_falha_do_servidor",
                    Falha("exception 1\nCommunication link failure, deadlock", sysutils::TDatabaseFault::Other), true,
                    false, true, false},
        ErroMarcado{"texto_de_outra_camada",
                    std::make_shared<sysutils::EDatabaseError>(
                        QStringLiteral("Unable to complete network request to host \"x\".")),
                    true, true, false, false},
        // The plain error the layer raises again carries the text only.
        ErroMarcado{"erro_simples",
                    std::make_shared<sysutils::Exception>(
                        QStringLiteral("deadlock\nupdate conflicts with concurrent update")),
                    false, false, true, true},
        ErroMarcado{"outra_falha_sem_fragmento",
                    Falha("violation of PRIMARY or UNIQUE KEY constraint", sysutils::TDatabaseFault::Other), false,
                    false, false, false}),
    [](const testing::TestParamInfo<ErroMarcado>& info) { return std::string(info.param.nome); });

// The word is searched for inside the text, so "DeadLocked" counts although it goes on after the
// match; a space in the middle breaks it.
TEST(ErroDeDeadlock, AnyAsciiCase) {
  EXPECT_TRUE(ErroDeDeadlock(QStringLiteral("deadlock\nupdate conflicts with concurrent update")));
  EXPECT_TRUE(ErroDeDeadlock(QStringLiteral("Transaction was DeadLocked on lock resources")));
  EXPECT_FALSE(ErroDeDeadlock(QStringLiteral("dead lock")));
}

TEST(MontaMensagemErro, MessageBlankLineAndClassLine) {
  // The second argument is the number shown in brackets on the class line; the plain Exception
  // below is built without one and shows 0.
  sysutils::EDatabaseError e(QStringLiteral("Unable to complete network request to host \"x\"."), 7);
  EXPECT_EQ(MontaMensagemErro(e), QStringLiteral("Unable to complete network request to host \"x\".\r\n\r\nErro: EDatabaseError (7)"));
  EXPECT_EQ(MontaMensagemErro(sysutils::Exception(QStringLiteral("m"))), QStringLiteral("m\r\n\r\nErro: Exception (0)"));
}

// Shortens the tick to 5 ms so that a whole countdown takes about a tenth of a second instead of
// some 19 seconds. Tests that need the dialog to stay open must raise the interval again
// themselves, since 19 ticks of 5 ms would close it after about 95 ms.
class ErrorDialog : public testing::Test {
 protected:
  void SetUp() override { TFormTrataErroConexao::IntervaloTimerMs = 5; }
  void TearDown() override { TFormTrataErroConexao::IntervaloTimerMs = 1000; }
};

// Lets the dialog run with no input at all: the timer alone must bring the label down to 00 and
// close the dialog with the retry answer.
TEST_F(ErrorDialog, CountsDownFrom19AndRetriesByItselfAt00) {
  QStringList seen;
  TFormTrataErroConexao dialog;
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("LabelTempoEspera"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("Reconexão automática em 19 segundo(s)"));
  // Slots run in the order they were connected, and the dialog was built before this one was
  // added, so each entry is the label after the dialog handled the tick. That is why the list
  // begins at 18 and not at 19.
  QObject::connect(dialog.TimerReconectar(), &QTimer::timeout, [&] { seen << label->text(); });
  int result = dialog.exec();
  EXPECT_EQ(dialog.Resposta(), TRespostaErroConexao::Tentar);
  EXPECT_EQ(dialog.SegundosDecorridos(), SegundosReconexao);
  // The values 18 down to 00 make 19 ticks; one more or one less would mean that the dialog closed
  // late or early.
  ASSERT_EQ(seen.size(), 19);
  EXPECT_EQ(seen.first(), QStringLiteral("Reconexão automática em 18 segundo(s)"));
  EXPECT_EQ(seen.last(), QStringLiteral("Reconexão automática em 00 segundo(s)"));
  // The modal result does not tell retry from a plain close, so callers have to read Resposta for
  // the decision.
  EXPECT_EQ(result, ui::mrCancel);  // closed like the close box, answering retry
}

// Starts with the details showing at 277, drops to 155 on the first click and returns to 277 on
// the second, so the button must toggle rather than only open or only close.
TEST_F(ErrorDialog, OpensTallAndTheDetailsButtonSwitchesTheHeight) {
  // Replaces the 5 ms of SetUp: the first tick would now come after 100 seconds, long after the
  // test has ended.
  TFormTrataErroConexao::IntervaloTimerMs = 100000;
  TFormTrataErroConexao dialog;
  dialog.show();
  EXPECT_EQ(dialog.AlturaExterna(), 277);
  EXPECT_EQ(dialog.width(), 373);
  auto* details = dialog.findChild<QPushButton*>(QStringLiteral("BitBtnExibirDetalhes"));
  QTest::mouseClick(details, Qt::LeftButton);
  EXPECT_EQ(dialog.AlturaExterna(), 155);
  QTest::mouseClick(details, Qt::LeftButton);
  EXPECT_EQ(dialog.AlturaExterna(), 277);
}

// Runs each way out through ExibeErroConexao, the entry point that callers use, so the returned
// answer is checked together with the dialog. Closing the box counts as retry; among these cases
// only the close-the-system button gives FecharSistema.
TEST_F(ErrorDialog, ButtonsEnterAndCloseBoxAnswer) {
  TFormTrataErroConexao::IntervaloTimerMs = 100000;
  struct Case {
    const char* what;
    // The lambdas below take the dialog as auto&, which makes it a dependent type; the calls to
    // findChild therefore need the word template.
    std::function<void(TFormTrataErroConexao&)> act;
    TRespostaErroConexao answer;
  } cases[] = {
      {"retry button",
       [](auto& d) { QTest::mouseClick(d.template findChild<QPushButton*>(QStringLiteral("BitBtnTentarNovamente")), Qt::LeftButton); },
       TRespostaErroConexao::Tentar},
      {"close-the-system button",
       [](auto& d) { QTest::mouseClick(d.template findChild<QPushButton*>(QStringLiteral("BitBtnFecharSistema")), Qt::LeftButton); },
       TRespostaErroConexao::FecharSistema},
      {"Enter", [](auto& d) { QTest::keyClick(&d, Qt::Key_Return); }, TRespostaErroConexao::Tentar},
      {"close box", [](auto& d) { d.close(); }, TRespostaErroConexao::Tentar},
  };
  for (auto& c : cases) {
    // One handler is queued for each dialog about to open. Capturing c by reference is sound
    // because ExibeErroConexao runs the handler before the loop moves on to the next case.
    ScriptedUi().modalHandlers.push_back([&c](QDialog* d) {
      c.act(*static_cast<TFormTrataErroConexao*>(d));
      // Checked before the handler returns, so it is the action itself that must have closed the
      // dialog.
      EXPECT_FALSE(d->isVisible()) << c.what;
      return d->result();
    });
    EXPECT_EQ(ExibeErroConexao(nullptr, QStringLiteral("detalhe")), c.answer) << c.what;
  }
}

// A QDialog normally rejects itself on Escape, so this behaviour has to be suppressed by the
// dialog; otherwise a stray key would count as an answer.
TEST_F(ErrorDialog, EscapeDoesNotClose) {
  TFormTrataErroConexao::IntervaloTimerMs = 100000;
  TFormTrataErroConexao dialog;
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
}

// ---- The dialog as the user sees it ----

namespace {

// Where the parts lie, in the dialog's coordinates.
QRect Lugar(const TFormTrataErroConexao& d, const char* nome) {
  // findChild looks at descendants only. A name that is not found, including the dialog's own,
  // gives a null rectangle, so the row for the dialog itself ignores the rectangle it receives.
  auto* w = d.findChild<QWidget*>(QString::fromLatin1(nome));
  return w ? QRect(w->mapTo(&d, QPoint(0, 0)), w->size()) : QRect();
}

// Whether the rendered part shows red text (red well above green and blue).
bool MostraVermelho(QWidget* w) {
  // Looks at rendered pixels instead of the palette, so it sees the colour that is really painted
  // whichever way it was set. One pixel is enough: pure red (255, 0, 0) passes, while a dark (128,
  // 0, 0) or a grey does not.
  const QImage image = w->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) return true;
    }
  return false;
}

// What the user should see of one named widget. The flags negrito and vermelho are not treated
// alike: bold is compared both ways, but red is only looked for when vermelho is true, so false
// there claims nothing.
struct Parte {
  const char* nome;
  // Tested with inherits, so a subclass passes too; the dialog's own class is accepted as
  // "QDialog".
  const char* classe;
  const char* texto;  // as shown; nullptr: no text of its own
  const char* fonte;  // family; nullptr: the windows' font, which stands for the design's "MS Sans Serif"
  bool negrito;
  bool vermelho;
  // How the part lies among the others (positions may grow with the fonts; the order stays).
  std::function<void(const TFormTrataErroConexao&, const QRect&)> lugar;
};
void PrintTo(const Parte& p, std::ostream* os) { *os << p.nome; }

class DescricaoDoDialogo : public testing::TestWithParam<Parte> {
 protected:
  void SetUp() override { TFormTrataErroConexao::IntervaloTimerMs = 100000; }
  void TearDown() override { TFormTrataErroConexao::IntervaloTimerMs = 1000; }
};

// Builds a fresh dialog for each row, checks what all parts have in common and then hands over to
// the row's own function for position and special properties.
TEST_P(DescricaoDoDialogo, Parte) {
  const Parte& p = GetParam();
  TFormTrataErroConexao dialog;
  // The memo needs some text, or there would be no red pixels to find in it. The text has the
  // shape that MontaMensagemErro produces.
  dialog.MemoErroMsg()->setPlainText(QStringLiteral("Unable to complete network request to host \"db\".\r\n\r\nErro: "
                                                    "EDatabaseError (0)"));
  dialog.show();
  // Positions and rendered images are only meaningful once the window is on screen and its layout
  // has been applied.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The first row describes the dialog itself, which findChild would never return, so its own
  // object name is compared first.
  QWidget* w = dialog.objectName() == QLatin1String(p.nome) ? &dialog
                                                            : dialog.findChild<QWidget*>(QString::fromLatin1(p.nome));
  ASSERT_NE(w, nullptr) << p.nome;
  EXPECT_TRUE(w->inherits(p.classe)) << w->metaObject()->className();
  if (p.texto) {
    // Stays empty for a widget that is neither label nor button, so a row that gives a text for
    // such a widget fails instead of being skipped.
    QString texto;
    if (auto* label = qobject_cast<QLabel*>(w)) texto = label->text();
    if (auto* botao = qobject_cast<QPushButton*>(w)) texto = botao->text();
    EXPECT_EQ(texto, QString::fromUtf8(p.texto));
  }
  EXPECT_EQ(w->font().family(), p.fonte ? QString::fromLatin1(p.fonte) : QApplication::font().family());
  EXPECT_EQ(w->font().pointSize(), 8);
  EXPECT_EQ(w->font().bold(), p.negrito);
  if (p.vermelho) {
    EXPECT_TRUE(MostraVermelho(w)) << p.nome;
  }
  p.lugar(dialog, Lugar(dialog, p.nome));
}

INSTANTIATE_TEST_SUITE_P(
    Partes, DescricaoDoDialogo,
    testing::Values(
        Parte{"FormTrataErroConexao", "QDialog", nullptr, nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect&) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Erro ao acessar o Banco de Dados"));
                // A fixed width; the height is the details button's to switch.
                EXPECT_EQ(d.minimumWidth(), d.maximumWidth());
                EXPECT_GE(d.width(), 373);
                EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
                EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
              }},
        Parte{"Image1", "QLabel", nullptr, nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                auto* image = d.findChild<QLabel*>(QStringLiteral("Image1"));
                // Stops this row's function before a missing picture is measured.
                ASSERT_FALSE(image->pixmap().isNull());
                // The control takes the picture's size.
                EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), image->size());
                EXPECT_LT(r.right(), Lugar(d, "Label1").left());
                EXPECT_LT(r.top(), Lugar(d, "LabelTempoEspera").top());
              }},
        Parte{"Label1", "QLabel",
              "Não foi possível realizar a operação atual pois um erro ocorreu ao acessar o Banco de Dados.\n"
              "O que deseja fazer ?",
              nullptr, true, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                // The message is long for a dialog about 373 wide; without wrapping it would be
                // cut off or push the width out.
                EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("Label1"))->wordWrap());
                EXPECT_LE(r.bottom(), Lugar(d, "LabelTempoEspera").top());
              }},
        Parte{"LabelTempoEspera", "QLabel", "Reconexão automática em 19 segundo(s)", "Verdana", true, true,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("LabelTempoEspera"))->alignment() & Qt::AlignHCenter);
                // Across the whole width, between the message and the buttons.
                EXPECT_EQ(r.left(), 0);
                // The label spans the dialog so that its centred text stays in the middle of the
                // window, not just of a column.
                EXPECT_EQ(r.width(), d.width());
                EXPECT_LE(r.bottom(), Lugar(d, "BitBtnTentarNovamente").top());
              }},
        Parte{"BitBtnTentarNovamente", "QPushButton", "&Tentar Novamente", nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                // Being the default button is what makes Enter mean retry when the focus is not on
                // a button, as the memo's row in the Enter table shows.
                EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("BitBtnTentarNovamente"))->isDefault());
                EXPECT_LT(r.right(), Lugar(d, "BitBtnFecharSistema").left());
                EXPECT_EQ(r.top(), Lugar(d, "BitBtnFecharSistema").top());
              }},
        Parte{"BitBtnFecharSistema", "QPushButton", "&Fechar o Sistema", nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("BitBtnFecharSistema"))->isDefault());
                EXPECT_LT(r.right(), Lugar(d, "BitBtnExibirDetalhes").left());
                EXPECT_EQ(r.size(), Lugar(d, "BitBtnTentarNovamente").size());
              }},
        Parte{"BitBtnExibirDetalhes", "QPushButton", "&Exibir Detalhes", nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                auto* botao = d.findChild<QPushButton*>(QStringLiteral("BitBtnExibirDetalhes"));
                EXPECT_FALSE(botao->isDefault());
                EXPECT_EQ(botao->layoutDirection(), Qt::RightToLeft);  // the picture right of the text
                EXPECT_FALSE(botao->icon().isNull());
                EXPECT_EQ(r.top(), Lugar(d, "BitBtnTentarNovamente").top());
                EXPECT_LE(r.right(), d.width());
              }},
        Parte{"Panel1", "QFrame", nullptr, nullptr, false, false,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                auto* panel = d.findChild<QFrame*>(QStringLiteral("Panel1"));
                EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
                // Below the buttons: seen only while the dialog is tall.
                EXPECT_GT(r.top(), Lugar(d, "BitBtnTentarNovamente").bottom());
                EXPECT_LE(r.bottom(), d.height());
              }},
        Parte{"MemoErroMsg", "QPlainTextEdit", nullptr, nullptr, true, true,
              [](const TFormTrataErroConexao& d, const QRect& r) {
                QPlainTextEdit* memo = d.MemoErroMsg();
                EXPECT_TRUE(memo->isReadOnly());
                EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
                // Any policy but AlwaysOff will do; a long error must remain reachable by
                // scrolling in the fixed area.
                EXPECT_NE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                EXPECT_TRUE(Lugar(d, "Panel1").contains(r));
                // The panel's colour behind the text.
                const QImage image = memo->viewport()->grab().toImage();
                // Samples near the bottom right corner, away from the text, which starts at the
                // top left; two pixels in from the edge avoids the border.
                EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2),
                          d.findChild<QFrame*>(QStringLiteral("Panel1"))->palette().color(QPalette::Window));
              }}),
    [](const testing::TestParamInfo<Parte>& info) { return std::string(info.param.nome); });

// Enter presses the button that has the focus; from the memo it presses the default button.
struct Enter {
  const char* foco;
  bool fecha;
  TRespostaErroConexao resposta;
};
void PrintTo(const Enter& e, std::ostream* os) { *os << e.foco; }

class EnterNoDialogo : public testing::TestWithParam<Enter> {
 protected:
  void SetUp() override { TFormTrataErroConexao::IntervaloTimerMs = 100000; }
  void TearDown() override { TFormTrataErroConexao::IntervaloTimerMs = 1000; }
};

TEST_P(EnterNoDialogo, PressionaOQueTemOFoco) {
  const Enter& e = GetParam();
  TFormTrataErroConexao dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Keyboard focus needs an active window, and activation may arrive only later through the event
  // loop; hence the wait below until the widget really has the focus.
  dialog.activateWindow();
  auto* alvo = dialog.findChild<QWidget*>(QString::fromLatin1(e.foco));
  ASSERT_NE(alvo, nullptr);
  alvo->setFocus();
  ASSERT_TRUE(testsupport::WaitFor([&] { return alvo->hasFocus(); }));
  // Taken before the key press, so that the row that keeps the dialog open can prove that Enter
  // did switch the height and was not simply ignored.
  const int altura = dialog.AlturaExterna();
  // The key goes to the focused widget and not to the dialog, so the memo's row also proves that
  // the read-only editor does not swallow Enter.
  QTest::keyClick(alvo, Qt::Key_Return);
  EXPECT_EQ(dialog.isVisible(), !e.fecha);
  EXPECT_EQ(dialog.Resposta(), e.resposta);
  // "&Exibir Detalhes" switches the height instead.
  if (!e.fecha) {
    EXPECT_NE(dialog.AlturaExterna(), altura);
  }
}

INSTANTIATE_TEST_SUITE_P(Focos, EnterNoDialogo,
                         testing::Values(Enter{"BitBtnTentarNovamente", true, TRespostaErroConexao::Tentar},
                                         Enter{"BitBtnFecharSistema", true, TRespostaErroConexao::FecharSistema},
                                         Enter{"BitBtnExibirDetalhes", false, TRespostaErroConexao::Tentar},
                                         Enter{"MemoErroMsg", true, TRespostaErroConexao::Tentar}),
                         [](const testing::TestParamInfo<Enter>& info) { return std::string(info.param.foco); });

}  // namespace
