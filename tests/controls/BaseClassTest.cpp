// The control reached as a plain QLineEdit (a QLineEdit pointer, Qt's own slots, an input method):
// the rules of its kind hold whichever way the text arrives.
#include <QInputMethodEvent>

#include "EditFixture.h"

using T = TAdvEdit;
using testsupport::ScriptedUi;

namespace {

const QString kFalhaColar = QStringLiteral("O conteúdo da área de transferência não pode ser copiado. Formato inválido");

class ThroughQLineEdit : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    QObject::connect(edit, &TAdvEdit::OnChange, [this] { ++mudancas; });
  }
  QLineEdit* Base() const { return edit; }
  int mudancas = 0;
};

}  // namespace

TEST_F(ThroughQLineEdit, SetTextPutsTheCaretAtTheStartAndNotifiesOnce) {
  Preparar(T::Geral, QStringLiteral("abc"), 1, 2);
  mudancas = 0;
  Base()->setText(QStringLiteral("novo texto"));
  EXPECT_EQ(edit->text(), QStringLiteral("novo texto"));
  EXPECT_EQ(edit->SelStart(), 0);
  EXPECT_EQ(edit->SelLength(), 0);
  EXPECT_EQ(mudancas, 1);
}

TEST_F(ThroughQLineEdit, SetMaxLengthLimitsTypingButNeverCutsTheText) {
  Preparar(T::Geral, QStringLiteral("abcdef"));
  Base()->setMaxLength(3);
  EXPECT_EQ(edit->text(), QStringLiteral("abcdef"));
  EXPECT_EQ(edit->maxLength(), 3);
  // What the control or its window assigns is never cut.
  edit->setText(QStringLiteral("1234567"));
  EXPECT_EQ(edit->text(), QStringLiteral("1234567"));
  // What the user types is.
  Preparar(T::Geral, QStringLiteral("ab"), 2);
  Teclar(edit, QStringLiteral("cd"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  // 0 is no limit, as in the control's own property.
  Base()->setMaxLength(0);
  Teclar(edit, QStringLiteral("{END}de"));
  EXPECT_EQ(edit->text(), QStringLiteral("abcde"));
}

TEST_F(ThroughQLineEdit, PasteGoesThroughThePasteRules) {
  struct Caso {
    TipoTratamento tratamento;
    const char* inicial;
    const char* colado;
    const char* esperado;
    bool falha;
  } casos[] = {
      {T::Numero, "7", "abc", "7", true},
      {T::Numero, "7", "1.234,56", "1234", false},
      {T::Data, "  /  /    ", "15/03/2024", "15/03/2024", false},
      {T::Data, "  /  /    ", "15/03/02024", "  /  /    ", true},
      {T::CodigoEntidade, "", "x12", "X000012", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.colado);
    ScriptedUi().boxes.clear();
    Preparar(c.tratamento, QString::fromUtf8(c.inicial));
    DefinirAreaTransferencia(QString::fromUtf8(c.colado));
    Base()->paste();
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.esperado));
    EXPECT_EQ(ScriptedUi().BoxTexts(), c.falha ? QStringList{kFalhaColar} : QStringList{});
  }
}

TEST_F(ThroughQLineEdit, InsertedTextIsTypedThroughTheCharacterRule) {
  DefinirAreaTransferencia(QStringLiteral("outra coisa"));
  Preparar(T::Numero, QStringLiteral("12"), 2);
  Base()->insert(QStringLiteral("3a"));
  EXPECT_EQ(edit->text(), QStringLiteral("123"));

  // A fixed pattern is typed in place.
  Preparar(T::Data, QStringLiteral("  /  /    "));
  Base()->insert(QStringLiteral("2512"));
  EXPECT_EQ(edit->text(), QStringLiteral("25/12/    "));

  // A read-only control takes nothing.
  Preparar(T::Geral, QStringLiteral("fixo"), 4);
  edit->setReadOnly(true);
  Base()->insert(QStringLiteral("x"));
  EXPECT_EQ(edit->text(), QStringLiteral("fixo"));
  DefinirAreaTransferencia(QStringLiteral("colado"));
  Base()->paste();
  Base()->backspace();
  EXPECT_EQ(edit->text(), QStringLiteral("fixo"));
  EXPECT_TRUE(ScriptedUi().boxes.empty());
}

TEST_F(ThroughQLineEdit, AnInputMethodNeverEditsTheTextPastTheRules) {
  // A composition starting over a selection leaves the selected text in place.
  Preparar(T::Data, QStringLiteral("25/12/2024"), 3, 2);
  QInputMethodEvent composicao(QStringLiteral("1"), {});
  QApplication::sendEvent(edit, &composicao);
  EXPECT_EQ(edit->text(), QStringLiteral("25/12/2024"));

  // The committed text is typed through the rules: a "/" is refused, the digits go in place.
  QInputMethodEvent confirmacao;
  confirmacao.setCommitString(QStringLiteral("/01"));
  QApplication::sendEvent(edit, &confirmacao);
  EXPECT_EQ(edit->text(), QStringLiteral("25/01/2024"));

  // Text committed into free text keeps the maximum length.
  Preparar(T::Geral, QStringLiteral("ab"), 2);
  edit->setMaxLength(3);
  QInputMethodEvent acentos;
  acentos.setCommitString(QStringLiteral("éã"));
  QApplication::sendEvent(edit, &acentos);
  EXPECT_EQ(edit->text(), QStringLiteral("abé"));
}
