#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

using namespace dataaccess;
using testsupport::ScriptedUi;

TEST(ErroDeConexao, FragmentsFoldOnlyAsciiLetters) {
  struct Case {
    const char* message;
    bool lost;
  } cases[] = {
      {"[FreeTDS][SQL Server]Communication link failure", true},
      {"COMMUNICATION LINK FAILURE", true},
      {"Unable to complete network request to host \"db1\".\nError reading data from the connection.", true},
      {"unable to complete network request to host", true},
      {"Falha de vínculo de comunicação", true},
      {"FALHA DE VíNCULO DE COMUNICAçãO", true},   // only the ASCII letters in capitals
      {"FALHA DE VÍNCULO DE COMUNICAÇÃO", false},  // accented capitals are not folded
      {"Foi forçado o cancelamento de uma conexão existente pelo host remoto", true},
      {"External exception C0000006", true},
      {"violation of PRIMARY or UNIQUE KEY constraint", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ErroDeConexao(QString::fromUtf8(c.message)), c.lost) << c.message;
}

TEST(ErroDeDeadlock, AnyAsciiCase) {
  EXPECT_TRUE(ErroDeDeadlock(QStringLiteral("deadlock\nupdate conflicts with concurrent update")));
  EXPECT_TRUE(ErroDeDeadlock(QStringLiteral("Transaction was DeadLocked on lock resources")));
  EXPECT_FALSE(ErroDeDeadlock(QStringLiteral("dead lock")));
}

TEST(MontaMensagemErro, MessageBlankLineAndClassLine) {
  sysutils::EDatabaseError e(QStringLiteral("Unable to complete network request to host \"x\"."), 7);
  EXPECT_EQ(MontaMensagemErro(e), QStringLiteral("Unable to complete network request to host \"x\".\r\n\r\nErro: EDatabaseError (7)"));
  EXPECT_EQ(MontaMensagemErro(sysutils::Exception(QStringLiteral("m"))), QStringLiteral("m\r\n\r\nErro: Exception (0)"));
}

class ErrorDialog : public testing::Test {
 protected:
  void SetUp() override { TFormTrataErroConexao::IntervaloTimerMs = 5; }
  void TearDown() override { TFormTrataErroConexao::IntervaloTimerMs = 1000; }
};

TEST_F(ErrorDialog, CountsDownFrom19AndRetriesByItselfAt00) {
  QStringList seen;
  TFormTrataErroConexao dialog;
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("LabelTempoEspera"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QStringLiteral("Reconexão automática em 19 segundo(s)"));
  QObject::connect(dialog.TimerReconectar(), &QTimer::timeout, [&] { seen << label->text(); });
  int result = dialog.exec();
  EXPECT_EQ(dialog.Resposta(), TRespostaErroConexao::Tentar);
  EXPECT_EQ(dialog.SegundosDecorridos(), SegundosReconexao);
  ASSERT_EQ(seen.size(), 19);
  EXPECT_EQ(seen.first(), QStringLiteral("Reconexão automática em 18 segundo(s)"));
  EXPECT_EQ(seen.last(), QStringLiteral("Reconexão automática em 00 segundo(s)"));
  EXPECT_EQ(result, ui::mrCancel);  // closed like the close box, answering retry
}

TEST_F(ErrorDialog, OpensTallAndTheDetailsButtonSwitchesTheHeight) {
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

TEST_F(ErrorDialog, ButtonsEnterAndCloseBoxAnswer) {
  TFormTrataErroConexao::IntervaloTimerMs = 100000;
  struct Case {
    const char* what;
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
    ScriptedUi().modalHandlers.push_back([&c](QDialog* d) {
      c.act(*static_cast<TFormTrataErroConexao*>(d));
      EXPECT_FALSE(d->isVisible()) << c.what;
      return d->result();
    });
    EXPECT_EQ(ExibeErroConexao(nullptr, QStringLiteral("detalhe")), c.answer) << c.what;
  }
}

TEST_F(ErrorDialog, EscapeDoesNotClose) {
  TFormTrataErroConexao::IntervaloTimerMs = 100000;
  TFormTrataErroConexao dialog;
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
}
