// Entering, leaving and clicking: selections, normalisation on exit, the date check with its
// message and the focus kept on the control, and conversion errors that leave the handler.
#include <QFocusEvent>
#include <QMessageBox>
#include <QTimer>

#include "EditFixture.h"
#include "platform/sysutils/Exception.h"

using T = TAdvEdit;
using testsupport::ScriptedUi;

namespace {

// Leaves the control with Tab, as the user does.
void Sair(TAdvEdit* edit) { QTest::keyClick(edit, Qt::Key_Tab); }

// The pixel inside the control where a click puts the caret at the position.
QPoint PontoDaPosicao(QLineEdit* edit, int posicao) {
  for (int x = 0; x < edit->width(); ++x) {
    const QPoint ponto(x, edit->height() / 2);
    if (edit->cursorPositionAt(ponto) == posicao) return ponto;
  }
  ADD_FAILURE() << "no pixel for position " << posicao;
  return QPoint();
}

}  // namespace

TEST_F(EditFixture, EnteringSelectsTheWholeTextOrTheEntityDigits) {
  outro->setAdvTratamento(T::Numero);
  outro->setText(QStringLiteral("123"));
  Sair(edit);
  ASSERT_TRUE(outro->hasFocus());
  EXPECT_EQ(outro->SelStart(), 0);
  EXPECT_EQ(outro->SelLength(), 3);

  edit->setAdvTratamento(T::CodigoEntidade);
  edit->setText(QStringLiteral("A000012"));
  int entradas = 0;
  QObject::connect(edit, &TAdvEdit::OnEnter, [&] { ++entradas; });
  QTest::keyClick(outro, Qt::Key_Backtab);
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 6);
  EXPECT_EQ(entradas, 1);
}

TEST_F(EditFixture, ClickSelectsTheDateSegmentOrTheEntityDigits) {
  Preparar(T::Data, QStringLiteral("25/12/2024"));
  struct Caso {
    int posicao, inicio, tamanho;
  } casos[] = {{0, 0, 2}, {1, 0, 2}, {2, 3, 2}, {4, 3, 2}, {5, 3, 2}, {6, 6, 4}, {10, 6, 4}};
  int cliques = 0;
  QObject::connect(edit, &TAdvEdit::OnClick, [&] { ++cliques; });
  for (const Caso& c : casos) {
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, PontoDaPosicao(edit, c.posicao));
    EXPECT_EQ(edit->SelStart(), c.inicio) << c.posicao;
    EXPECT_EQ(edit->SelLength(), c.tamanho) << c.posicao;
  }
  EXPECT_EQ(cliques, 7);

  Preparar(T::CodigoEntidade, QStringLiteral("B000034"));
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, PontoDaPosicao(edit, 0));
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 6);
}

TEST_F(EditFixture, LeavingNormalises) {
  struct Caso {
    TipoTratamento tratamento;
    const char* texto;
    const char* esperado;
  } casos[] = {
      {T::Numero, "007", "7"},         {T::Numero, "", "0"},           {T::Valor, "1234,5", "1.234,50"},
      {T::CodigoEntidade, "A12", "A000012"}, {T::CodigoEntidade, "A", "A000000"}, {T::CodigoEntidade, "5", ""},
      {T::CodigoBanco, "12", "12"},    {T::Data, "  /  /    ", "  /  /    "},
  };
  for (const Caso& c : casos) {
    edit->setFocus(Qt::TabFocusReason);
    Preparar(c.tratamento, QString::fromUtf8(c.texto));
    int saidas = 0;
    const auto conexao = QObject::connect(edit, &TAdvEdit::OnExit, [&] { ++saidas; });
    Sair(edit);
    QObject::disconnect(conexao);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.esperado)) << c.texto;
    EXPECT_TRUE(outro->hasFocus()) << c.texto;
    EXPECT_EQ(saidas, 1);
  }
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

TEST_F(EditFixture, InvalidDateOnExitShowsTheMessageAndKeepsTheFocus) {
  struct Caso {
    TipoTratamento tratamento;
    const char* texto;
    bool invalida;
  } casos[] = {
      {T::Data, "31/04/2024", true}, {T::Data, "29/02/2023", true},   {T::Data, "31/12/1752", true},
      {T::Data, "25/1 /2024", true}, {T::Data, "29/02/2024", false},  {T::Data, "01/01/1753", false},
      {T::Data, "  /  /    ", false}, {T::DiaMes, "31/02", true},     {T::DiaMes, "29/02", false},
      {T::MesAno, "13/2024", true},  {T::MesAno, "  /    ", false},
  };
  for (const Caso& c : casos) {
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    Preparar(c.tratamento, QString::fromUtf8(c.texto));
    ScriptedUi().Reset();
    int saidas = 0;
    const auto conexao = QObject::connect(edit, &TAdvEdit::OnExit, [&] { ++saidas; });
    Sair(edit);
    QObject::disconnect(conexao);
    EXPECT_EQ(saidas, 1) << c.texto;
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.texto));
    if (c.invalida) {
      EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{QStringLiteral("Data Inválida")}) << c.texto;
      EXPECT_EQ(ScriptedUi().boxes.at(0).icon, ui::TMsgDlgType::mtNone);
      EXPECT_TRUE(edit->hasFocus()) << c.texto;
      // Back in the control, the text is selected for correction.
      EXPECT_EQ(edit->SelLength(), edit->text().size());
    } else {
      EXPECT_TRUE(ScriptedUi().boxes.empty()) << c.texto;
      EXPECT_TRUE(outro->hasFocus()) << c.texto;
    }
  }
}

TEST_F(EditFixture, ShortDateMaskTakesTheFullPatternAfterAFailedCheck) {
  Preparar(T::Data, QString());
  edit->setAdvMask(QStringLiteral("##/##/##"));
  edit->setAdvValorPadrao(QStringLiteral("  /  /  "));
  edit->setText(QStringLiteral("25/12/24"));
  Sair(edit);
  EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{QStringLiteral("Data Inválida")});
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->advMask(), QStringLiteral("##/##/####"));
  EXPECT_EQ(edit->advValorPadrao(), QStringLiteral("  /  /    "));
  // Month-and-year controls keep their own pattern.
  Preparar(T::MesAno, QStringLiteral("13/2024"));
  Sair(edit);
  EXPECT_EQ(edit->advMask(), QStringLiteral("##/####"));
}

TEST_F(EditFixture, OtherWindowsAndPopupsTakingTheFocusAreNoExit) {
  Preparar(T::Data, QStringLiteral("31/04/2024"));
  int saidas = 0, entradas = 0;
  QObject::connect(edit, &TAdvEdit::OnExit, [&] { ++saidas; });
  QObject::connect(edit, &TAdvEdit::OnEnter, [&] { ++entradas; });
  QWidget outraJanela;
  outraJanela.show();
  outraJanela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&outraJanela));
  janela->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
  ASSERT_TRUE(testsupport::WaitFor([&] { return edit->hasFocus(); }));
  EXPECT_EQ(saidas, 0);
  EXPECT_EQ(entradas, 0);
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

TEST_F(EditFixture, ConversionErrorLeavesTheExitAsItsException) {
  // "-" alone is no value: the exit's normalisation fails and the error reaches the caller of
  // the handler (in the program, the application's error display), the text left as it was.
  Preparar(T::ValorSinal, QStringLiteral("-"));
  QFocusEvent saida(QEvent::FocusOut, Qt::TabFocusReason);
  EXPECT_THROW(edit->focusOutEvent(&saida), sysutils::EConvertError);
  EXPECT_EQ(edit->text(), QStringLiteral("-"));
  // The control goes on working.
  edit->setFocus(Qt::TabFocusReason);
  Teclar(edit, QStringLiteral("{END}5"));
  EXPECT_EQ(edit->text(), QStringLiteral("-5"));
}

TEST_F(EditFixture, ConversionErrorLeavesTheKeyHandler) {
  // Deleting everything after the sign leaves "-", which the normalisation cannot read.
  Preparar(T::ValorSinal, QStringLiteral("-1,5"), 1, 3);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  EXPECT_THROW(edit->keyPressEvent(&del), sysutils::EConvertError);
  EXPECT_EQ(edit->text(), QStringLiteral("-"));
  Teclar(edit, QStringLiteral("{END}7"));
  EXPECT_EQ(edit->text(), QStringLiteral("-7"));
}

TEST_F(EditFixture, RealMessageBoxLeavesTheControlTheUserWasGoingTo) {
  // The production ui service shows a real modal box.
  ui::IUiService* roteirizado = ui::SetUi(nullptr);
  // A timer presses the box's button and, as a window manager does when a box goes away, hands
  // the window the activation back at once.
  QTimer fecharCaixa;
  QObject::connect(&fecharCaixa, &QTimer::timeout, [this] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caixa) return;
    caixa->accept();
    caixa->hide();
    QApplication::setActiveWindow(janela.get());
  });
  fecharCaixa.start(20);
  Preparar(T::Data, QStringLiteral("31/04/2024"));
  int entradasOutro = 0, saidasOutro = 0;
  QObject::connect(outro, &TAdvEdit::OnEnter, [&] { ++entradasOutro; });
  QObject::connect(outro, &TAdvEdit::OnExit, [&] { ++saidasOutro; });
  Sair(edit);
  ui::SetUi(roteirizado);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(entradasOutro, 0);
  EXPECT_EQ(saidasOutro, 0);
  EXPECT_EQ(edit->text(), QStringLiteral("31/04/2024"));
}
