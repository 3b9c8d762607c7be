#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

using testsupport::ScriptedUi;

namespace {

// A window whose key preview turns Enter into a move to the next control.
class EnterAsTabForm : public ui::TForm {
 public:
  EnterAsTabForm() {
    first = new QLineEdit(this);
    second = new QLineEdit(this);
    button = new QPushButton(QStringLiteral("&Ok"), this);
    first->setObjectName(QStringLiteral("first"));
    second->setObjectName(QStringLiteral("second"));
    setTabOrder(first, second);
    setTabOrder(second, button);
    SetFixedClientSize(200, 100);
    SetKeyPreview(true);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
  }
  QLineEdit* first;
  QLineEdit* second;
  QPushButton* button;
  int clicks = 0;
  QString typed;

 protected:
  void FormKeyPress(QWidget*, QChar& key) override {
    typed += key;
    if (key.unicode() == 13) {
      key = QChar();
      SelectNext();
    }
  }
};

}  // namespace

TEST(TForm, KeyPreviewSeesCharactersFirstAndEnterMovesFocus) {
  EnterAsTabForm form;
  form.show();
  form.activateWindow();
  form.first->setFocus();
  ASSERT_TRUE(testsupport::WaitFor([&] { return form.first->hasFocus(); }));
  QTest::keyClicks(form.first, QStringLiteral("ab"));
  EXPECT_EQ(form.first->text(), QStringLiteral("ab"));
  QTest::keyClick(form.first, Qt::Key_Return);
  EXPECT_TRUE(form.second->hasFocus());
  QTest::keyClick(form.second, Qt::Key_Return);
  EXPECT_TRUE(form.button->hasFocus());
  // A focused push button takes Enter itself.
  QTest::keyClick(form.button, Qt::Key_Return);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.typed, QStringLiteral("ab\r\r"));
  // Escape does not close the window.
  QTest::keyClick(form.second, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.size(), QSize(200, 100));
}

TEST(ScriptedUi, RecordsBoxesAndAnswersFromTheQueue) {
  ScriptedUi().boxAnswers.push_back(ui::mrNo);
  EXPECT_EQ(ui::MessageDlg(QStringLiteral("Excluir?"), QStringLiteral("Atenção"), ui::TMsgDlgType::mtWarning,
                           ui::mbYes | ui::mbNo),
            ui::mrNo);
  EXPECT_EQ(ui::ShowMessage(QStringLiteral("Olá")), ui::mrOk);
  ASSERT_EQ(ScriptedUi().boxes.size(), 2u);
  EXPECT_EQ(ScriptedUi().boxes[0].title, QStringLiteral("Atenção"));
  EXPECT_EQ(ScriptedUi().boxes[0].icon, ui::TMsgDlgType::mtWarning);
  EXPECT_EQ(ScriptedUi().boxes[1].title, QStringLiteral("zorv-regras"));
  EXPECT_EQ(ScriptedUi().boxes[1].icon, ui::TMsgDlgType::mtNone);
}

TEST(ScriptedUi, ModalDialogsGoThroughHandlers) {
  EnterAsTabForm form;
  ScriptedUi().modalHandlers.push_back([](QDialog* d) {
    d->done(ui::mrOk);
    return ui::mrNone;
  });
  EXPECT_EQ(form.ShowModal(), ui::mrOk);
  EXPECT_EQ(form.ShowModal(), ui::mrCancel);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 1);
}

TEST(Application, TerminateBeforeTheLoopKeepsItFromRunning) {
  ui::Application().Terminate();
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_EQ(ui::Application().Run(), 0);
}

#include <QApplication>
#include <QClipboard>

#include "platform/ui/Memo.h"

TEST(TMemo, MaxLengthLimitsTypingAndPastingButNotTheProgram) {
  ui::TMemo memo;
  memo.SetMaxLength(5);
  memo.show();
  memo.setFocus();
  QTest::keyClicks(&memo, QStringLiteral("abcdefg"));
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("abcde"));
  memo.setPlainText(QStringLiteral("ab"));
  memo.moveCursor(QTextCursor::End);
  QApplication::clipboard()->setText(QStringLiteral("123456"));
  memo.paste();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("ab123"));
  memo.setPlainText(QStringLiteral("longer than five"));
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("longer than five"));
  // Tab leaves the memo instead of inserting a tab.
  EXPECT_TRUE(memo.tabChangesFocus());
}
