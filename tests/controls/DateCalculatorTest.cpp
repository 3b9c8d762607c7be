// The date calculator: its window, the F2 exchange with a Data field, and the date arithmetic.
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "EditFixture.h"
#include "controls/advVencimento.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/Exception.h"

using T = TAdvEdit;
using testsupport::ScriptedUi;

namespace {

QString Hoje() { return sysutils::DateToStr(sysutils::Date()); }

// Answers the next calculator shown: runs `passos` on it, then presses the button.
void AoAbrir(std::function<void(TFormAdvVencimento&)> passos, bool confirmar) {
  ScriptedUi().modalHandlers.push_back([passos = std::move(passos), confirmar](QDialog* dialogo) {
    auto* calculadora = qobject_cast<TFormAdvVencimento*>(dialogo);
    EXPECT_NE(calculadora, nullptr);
    if (!calculadora) return int(ui::mrCancel);
    passos(*calculadora);
    QTest::mouseClick(confirmar ? calculadora->BitBtnConfirmar : calculadora->BitBtnCancelar, Qt::LeftButton);
    return int(ui::mrNone);
  });
}

// Waits for the queued recalculation of a unit change.
void Processar() { QCoreApplication::processEvents(); }

}  // namespace

TEST(DateCalculator, WindowAsDescribed) {
  TFormAdvVencimento calculadora;
  EXPECT_EQ(calculadora.objectName(), QStringLiteral("FormAdvVencimento"));
  EXPECT_EQ(calculadora.windowTitle(), QStringLiteral("Propriedades"));
  EXPECT_EQ(calculadora.size(), QSize(377, 205));
  EXPECT_EQ(calculadora.font().pointSize(), 8);
  EXPECT_EQ(calculadora.MonthCalendar->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
  EXPECT_EQ(calculadora.MonthCalendar->geometry(), QRect(2, 3, 193, 154));
  EXPECT_EQ(calculadora.Panel1->geometry(), QRect(201, 2, 171, 160));
  EXPECT_EQ(calculadora.Label4->text(), QStringLiteral("Calculo de Data"));
  EXPECT_EQ(calculadora.EditDataInicial->geometry(), QRect(12, 44, 75, 21));
  EXPECT_EQ(calculadora.EditDataInicial->advTratamento(), T::Data);
  EXPECT_EQ(calculadora.EditDataInicial->text(), QStringLiteral("  /  /    "));
  EXPECT_EQ(calculadora.EditDataInicial->toolTip(), QStringLiteral("Tecle F2 para calendario e calcular data"));
  EXPECT_EQ(calculadora.EditDias->advTratamento(), T::Numero);
  EXPECT_EQ(calculadora.EditDias->maxLength(), 4);
  EXPECT_EQ(calculadora.EditDias->text(), QStringLiteral("0"));
  EXPECT_FALSE(calculadora.EditDias->advValidaData());
  EXPECT_EQ(calculadora.ComboBox1->count(), 4);
  EXPECT_EQ(calculadora.ComboBox1->itemText(3), QStringLiteral("Anos"));
  EXPECT_EQ(calculadora.ComboBox1->currentIndex(), -1);
  EXPECT_FALSE(calculadora.ComboBox1->isEditable());
  EXPECT_TRUE(calculadora.EditDataVencimento->isReadOnly());
  EXPECT_FALSE(calculadora.EditDataVencimento->isEnabled());
  EXPECT_EQ(calculadora.BitBtnConfirmar->text(), QStringLiteral("Confirmar"));
  EXPECT_EQ(calculadora.BitBtnConfirmar->geometry(), QRect(181, 172, 92, 25));
  EXPECT_EQ(calculadora.BitBtnCancelar->text(), QStringLiteral("Fechar"));
  EXPECT_FALSE(calculadora.BitBtnConfirmar->isDefault() || calculadora.BitBtnConfirmar->autoDefault());
  EXPECT_FALSE(calculadora.BitBtnCancelar->isDefault() || calculadora.BitBtnCancelar->autoDefault());
}

TEST_F(EditFixture, F2OpensTheCalculatorWithTheFieldsDateAndConfirmarWritesBack) {
  Preparar(T::Data, QStringLiteral("15/03/2024"));
  AoAbrir(
      [](TFormAdvVencimento& c) {
        EXPECT_EQ(c.EditDataInicial->text(), QStringLiteral("15/03/2024"));
        EXPECT_EQ(c.EditDataVencimento->text(), QStringLiteral("15/03/2024"));
        EXPECT_EQ(c.ComboBox1->currentIndex(), 0);
        EXPECT_EQ(c.ComboBox1->currentText(), QStringLiteral("Dias"));
        EXPECT_EQ(c.EditDias->text(), QStringLiteral("0"));
        EXPECT_EQ(c.MonthCalendar->selectedDate(), QDate(2024, 3, 15));
        EXPECT_TRUE(testsupport::WaitFor([&] { return c.EditDataInicial->hasFocus(); }));
        // Amount typed into the amount field; the calculated date follows every change.
        c.EditDias->setFocus(Qt::TabFocusReason);
        Teclar(c.EditDias, QStringLiteral("10"));
        EXPECT_EQ(c.EditDataVencimento->text(), QStringLiteral("25/03/2024"));
      },
      true);
  Teclar(edit, QStringLiteral("{F2}"));
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_EQ(ScriptedUi().dialogs[0].objectName, QStringLiteral("FormAdvVencimento"));
  EXPECT_EQ(ScriptedUi().dialogs[0].result, ui::mrOk);
  EXPECT_EQ(edit->text(), QStringLiteral("25/03/2024"));
  // The dialog is released after the exchange.
  EXPECT_TRUE(edit->findChildren<TFormAdvVencimento*>().isEmpty());
}

TEST_F(EditFixture, FecharAndTheCloseBoxLeaveTheField) {
  Preparar(T::Data, QStringLiteral("  /  /    "));
  AoAbrir(
      [](TFormAdvVencimento& c) {
        EXPECT_EQ(c.EditDataInicial->text(), Hoje());
        EXPECT_EQ(c.EditDataVencimento->text(), Hoje());
        c.EditDias->advSetInteiro(3);
      },
      false);
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));

  Preparar(T::Data, QStringLiteral("01/02/2024"));
  ScriptedUi().modalHandlers.push_back([](QDialog* d) {
    d->close();
    return int(ui::mrNone);
  });
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(edit->text(), QStringLiteral("01/02/2024"));
  EXPECT_NE(ScriptedUi().dialogs.back().result, ui::mrOk);
}

TEST_F(EditFixture, EnterAndEscapeOnlyMoveTheFocusInTheCalculator) {
  Preparar(T::Data, QStringLiteral("10/10/2024"));
  AoAbrir(
      [](TFormAdvVencimento& c) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return c.EditDataInicial->hasFocus(); }));
        Teclar(c.EditDataInicial, QStringLiteral("{ENTER}"));
        EXPECT_TRUE(c.EditDias->hasFocus());
        Teclar(c.EditDias, QStringLiteral("{ENTER}"));
        EXPECT_TRUE(c.ComboBox1->hasFocus());
        Teclar(c.ComboBox1, QStringLiteral("{ESC}"));
        EXPECT_TRUE(c.EditDias->hasFocus());
        Teclar(c.EditDias, QStringLiteral("{ESC}"));
        EXPECT_TRUE(c.EditDataInicial->hasFocus());
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(c.result(), ui::mrNone);
        c.EditDias->advSetInteiro(1);
      },
      false);
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(edit->text(), QStringLiteral("10/10/2024"));
}

TEST_F(EditFixture, EnterNeverConfirmsTheCalculatorNotEvenFromConfirmar) {
  Preparar(T::Data, QStringLiteral("10/10/2024"));
  AoAbrir(
      [](TFormAdvVencimento& c) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return c.EditDataInicial->hasFocus(); }));
        c.EditDias->advSetInteiro(5);
        // Start date, amount, unit: the third Enter reaches "Confirmar".
        for (int i = 0; i < 3; ++i) QTest::keyClick(c.focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(c.BitBtnConfirmar->hasFocus());
        QTest::keyClick(c.BitBtnConfirmar, Qt::Key_Return);
        EXPECT_TRUE(c.BitBtnCancelar->hasFocus());
        QTest::keyClick(c.BitBtnCancelar, Qt::Key_Escape);
        ASSERT_TRUE(c.BitBtnConfirmar->hasFocus());
        QTest::keyClick(c.BitBtnConfirmar, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(c.result(), ui::mrNone);
      },
      false);
  Teclar(edit, QStringLiteral("{F2}"));
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_EQ(ScriptedUi().dialogs[0].result, ui::mrCancel);
  EXPECT_EQ(edit->text(), QStringLiteral("10/10/2024"));
}

namespace {

// Texts whose parts are longer than their places in dd/mm/yyyy: no date for the check, the reading,
// the calculator or the paste.
class DateWithALongPart : public EditFixture, public testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(DateWithALongPart, IsRefusedByPasteExitF2AndTheCalculator) {
  const QString texto = QString::fromUtf8(GetParam());
  Preparar(T::Data, QStringLiteral("  /  /    "));
  DefinirAreaTransferencia(texto);
  Teclar(edit, QStringLiteral("{^V}"));
  EXPECT_EQ(ScriptedUi().BoxTexts(),
            QStringList{QStringLiteral("O conteúdo da área de transferência não pode ser copiado. Formato inválido")});
  EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));
  // Leaving the blank pattern says nothing; F2 then opens the calculator on today.
  outro->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(ScriptedUi().boxes.size(), 1u);
  edit->setFocus(Qt::TabFocusReason);
  AoAbrir([](TFormAdvVencimento& c) { EXPECT_EQ(c.EditDataInicial->text(), Hoje()); }, false);
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);

  // The same text put there by the program: "Data Inválida" on exit, and F2 still opens the
  // calculator on today; typed into the start date, it computes nothing.
  ScriptedUi().boxes.clear();
  janela->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
  edit->setText(texto);
  outro->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(ScriptedUi().BoxTexts(), QStringList{QStringLiteral("Data Inválida")});
  EXPECT_TRUE(edit->hasFocus());
  AoAbrir(
      [texto](TFormAdvVencimento& c) {
        EXPECT_EQ(c.EditDataInicial->text(), Hoje());
        c.EditDias->advSetInteiro(1);
        const QString amanha = c.EditDataVencimento->text();
        c.EditDataInicial->setText(texto);
        EXPECT_FALSE(c.EditDataInicial->advDataValida());
        EXPECT_EQ(c.EditDataVencimento->text(), amanha);
      },
      true);
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(ScriptedUi().dialogs.size(), 2u);
  EXPECT_EQ(edit->text(), sysutils::DateToStr(sysutils::Date() + 1));
}

INSTANTIATE_TEST_SUITE_P(Texts, DateWithALongPart,
                         testing::Values("15/03/02024", "015/03/2024", "15/003/2024", "  15/03/2024", "15/03/ 2024"),
                         [](const testing::TestParamInfo<const char*>& info) { return "row" + std::to_string(info.index); });

TEST_F(EditFixture, F2OnlyInDataControls) {
  for (TipoTratamento t : {T::DiaMes, T::MesAno, T::Geral}) {
    Preparar(t, QString());
    Teclar(edit, QStringLiteral("{F2}"));
  }
  EXPECT_TRUE(ScriptedUi().dialogs.empty());
}

TEST_F(EditFixture, F2InTheStartDateOpensAFurtherCalculatorForIt) {
  Preparar(T::Data, QStringLiteral("31/01/2024"));
  AoAbrir(
      [](TFormAdvVencimento& primeira) {
        AoAbrir(
            [](TFormAdvVencimento& segunda) {
              EXPECT_EQ(segunda.EditDataInicial->text(), QStringLiteral("31/01/2024"));
              segunda.ComboBox1->setCurrentIndex(2);  // Meses
              segunda.EditDias->advSetInteiro(1);
              EXPECT_EQ(segunda.EditDataVencimento->text(), QStringLiteral("29/02/2024"));
            },
            true);
        ASSERT_TRUE(testsupport::WaitFor([&] { return primeira.EditDataInicial->hasFocus(); }));
        Teclar(primeira.EditDataInicial, QStringLiteral("{F2}"));
        EXPECT_EQ(primeira.EditDataInicial->text(), QStringLiteral("29/02/2024"));
        EXPECT_EQ(primeira.EditDataVencimento->text(), QStringLiteral("29/02/2024"));
        primeira.EditDias->advSetInteiro(1);
        EXPECT_EQ(primeira.EditDataVencimento->text(), QStringLiteral("01/03/2024"));
      },
      true);
  Teclar(edit, QStringLiteral("{F2}"));
  EXPECT_EQ(ScriptedUi().dialogs.size(), 2u);
  EXPECT_EQ(edit->text(), QStringLiteral("01/03/2024"));
}

namespace {

struct CasoCalculo {
  const char* inicio;
  int quantidade;
  int unidade;  // 0 Dias, 1 Semanas, 2 Meses, 3 Anos
  const char* esperado;
};

const CasoCalculo kCalculos[] = {
    {"31/01/2024", 1, 2, "29/02/2024"},  {"31/01/2023", 1, 2, "28/02/2023"},  {"29/02/2024", 1, 3, "28/02/2025"},
    {"31/12/2024", 1, 1, "07/01/2025"},  {"25/12/2024", 10, 0, "04/01/2025"}, {"31/03/2024", -13, 2, "28/02/2023"},
    {"15/01/2024", -1, 2, "15/12/2023"}, {"31/10/2024", 14, 2, "31/12/2025"}, {"28/02/2023", 1, 3, "28/02/2024"},
    {"01/01/2024", 0, 3, "01/01/2024"},  {"31/12/9999", 1, 0, "01/01/10000"},
};

void PrintTo(const CasoCalculo& c, std::ostream* os) {
  *os << c.inicio << " + " << c.quantidade << " of unit " << c.unidade;
}

class DateCalculation : public testing::TestWithParam<CasoCalculo> {};

}  // namespace

TEST_P(DateCalculation, AddsTheAmountInTheUnit) {
  const CasoCalculo& c = GetParam();
  TFormAdvVencimento calculadora;
  calculadora.show();
  calculadora.EditDataInicial->setText(QString::fromUtf8(c.inicio));
  calculadora.ComboBox1->setCurrentIndex(c.unidade);
  Processar();
  calculadora.EditDias->advSetInteiro(c.quantidade);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QString::fromUtf8(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(Table, DateCalculation, testing::ValuesIn(kCalculos));

TEST(DateCalculator, RecomputesOnEveryChangeAndKeepsTheLastResultOnAnIncompleteStart) {
  TFormAdvVencimento calculadora;
  calculadora.EditDataInicial->advSetData(sysutils::EncodeDate(2024, 12, 25));
  calculadora.EditDataVencimento->advSetData(sysutils::EncodeDate(2024, 12, 25));
  calculadora.show();  // FormShow: "Dias", without computing yet
  EXPECT_EQ(calculadora.MonthCalendar->selectedDate(), QDate(2024, 12, 25));
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("25/12/2024"));

  calculadora.EditDias->advSetInteiro(2);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("27/12/2024"));
  calculadora.ComboBox1->setCurrentIndex(1);  // only the unit changes
  Processar();
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("08/01/2025"));
  calculadora.EditDias->setText(QString());  // an empty amount counts as 0
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("25/12/2024"));

  // Retyping the start date: the calculated date waits for a whole date.
  calculadora.EditDias->advSetInteiro(1);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("01/01/2025"));
  calculadora.EditDataInicial->setFocus();
  calculadora.EditDataInicial->SetSelStart(5);
  Teclar(calculadora.EditDataInicial, QStringLiteral("{BS}"));
  EXPECT_EQ(calculadora.EditDataInicial->text(), QStringLiteral("25/1 /2024"));
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("01/01/2025"));
  Teclar(calculadora.EditDataInicial, QStringLiteral("1"));
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("02/12/2024"));
  // Typing a start date does not move the calendar.
  EXPECT_EQ(calculadora.MonthCalendar->selectedDate(), QDate(2024, 12, 25));
}

TEST(DateCalculator, CalendarClickSetsTheStartDateAndRecomputes) {
  TFormAdvVencimento calculadora;
  calculadora.EditDataInicial->advSetData(sysutils::EncodeDate(2024, 3, 15));
  calculadora.show();
  calculadora.EditDias->advSetInteiro(7);
  calculadora.MonthCalendar->setSelectedDate(QDate(2024, 3, 20));
  emit calculadora.MonthCalendar->clicked(QDate(2024, 3, 20));
  ASSERT_TRUE(testsupport::WaitFor([&] { return calculadora.EditDataInicial->text() == QStringLiteral("20/03/2024"); }));
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("27/03/2024"));
}

TEST(DateCalculator, StepPastTheLastYearIsAConversionErrorAndKeepsTheLastResult) {
  TFormAdvVencimento calculadora;
  calculadora.EditDataInicial->advSetData(sysutils::EncodeDate(2024, 5, 1));
  calculadora.show();
  calculadora.ComboBox1->setCurrentIndex(3);  // Anos
  Processar();
  calculadora.EditDias->advSetInteiro(7975);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("01/05/9999"));
  EXPECT_THROW(calculadora.EditDias->advSetInteiro(7976), sysutils::EConvertError);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("01/05/9999"));
  // Amounts far beyond the calendar fail the same way.
  EXPECT_THROW(calculadora.EditDias->advSetInteiro(2000000000), sysutils::EConvertError);
  EXPECT_EQ(calculadora.EditDataVencimento->text(), QStringLiteral("01/05/9999"));
}
