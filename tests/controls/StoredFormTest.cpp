// A window description as Qt Designer stores it (promoted TAdvEdit, custom properties written
// with setProperty) builds controls in the state the stored order gives.
#include <gtest/gtest.h>

#include "controls/TAdvEditP.h"
#include "ui_FormularioArmazenado.h"

TEST(StoredForm, AppliesTheBasePropertiesThenTheKindThenTheRest) {
  QWidget janela;
  Ui::FormularioArmazenado formulario;
  formulario.setupUi(&janela);

  // The kind change carries the stored maximum length over from Geral.
  TAdvEdit* dias = formulario.EditDias;
  EXPECT_EQ(dias->advTratamento(), TAdvEdit::Numero);
  EXPECT_EQ(dias->maxLength(), 4);
  EXPECT_EQ(dias->text(), QStringLiteral("0"));
  EXPECT_EQ(dias->advMask(), QStringLiteral("%d"));
  EXPECT_FALSE(dias->advValidaData());

  TAdvEdit* programa = formulario.EditPrograma;
  EXPECT_EQ(programa->advTratamento(), TAdvEdit::Geral);
  EXPECT_EQ(programa->maxLength(), 100);
  EXPECT_EQ(programa->advMask(), QStringLiteral("%s"));

  // The stored mask and default replace what the kind change set; the text stays the kind's.
  TAdvEdit* dataCurta = formulario.EditDataCurta;
  EXPECT_EQ(dataCurta->advMask(), QStringLiteral("##/##/##"));
  EXPECT_EQ(dataCurta->advValorPadrao(), QStringLiteral("  /  /  "));
  EXPECT_EQ(dataCurta->text(), QStringLiteral("  /  /    "));
  EXPECT_TRUE(dataCurta->advValidaData());

  // The stored text comes before the kind, whose default then replaces it; the stored mask
  // normalises again and the stored default only waits for the next clearing.
  TAdvEdit* valor = formulario.EditValor;
  EXPECT_EQ(valor->text(), QStringLiteral("0,000"));
  EXPECT_EQ(valor->advValorPadrao(), QStringLiteral("1"));
  valor->advLimpar();
  EXPECT_EQ(valor->text(), QStringLiteral("1,000"));
}

TEST(StoredForm, PropertiesAreReachableByName) {
  TAdvEdit edit;
  edit.setProperty("maxLength", 6);
  ASSERT_TRUE(edit.setProperty("advTratamento", QVariant::fromValue(TAdvEdit::CEP)));
  EXPECT_EQ(edit.property("advTratamento").value<TAdvEdit::TipoTratamento>(), TAdvEdit::CEP);
  EXPECT_EQ(edit.maxLength(), 6);
  edit.setProperty("text", QStringLiteral("12345678"));
  EXPECT_EQ(edit.text(), QStringLiteral("12345678"));
  EXPECT_EQ(edit.cursorPosition(), 0);
  edit.setProperty("advMask", QStringLiteral("#####-###"));
  EXPECT_EQ(edit.text(), QStringLiteral("12345678"));  // same mask: no normalisation
  edit.advFormatar();
  EXPECT_EQ(edit.text(), QStringLiteral("12345-678"));
}
