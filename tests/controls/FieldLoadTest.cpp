// Filling a formatted edit from a field of a real client dataset, by the field's data type.
#include <gtest/gtest.h>

#include "controls/TAdvEditP.h"
#include "platform/dataset/DBClient.h"
#include "platform/dataset/Fields.h"
#include "platform/sysutils/DateUtils.h"
#include "support/ScriptedUi.h"

using dataset::TClientDataSet;
using driver::TFieldType;
using T = TAdvEdit;

namespace {

// One row with a value of every type the tests read, and one row of NULLs.
class Campos : public testing::Test {
 protected:
  // The cursor ends on the filled row, so the tests start there. The columns have to be defined
  // before CreateDataSet, and Campo is used only after it.
  void SetUp() override {
    ds.FieldDefs().Add(QStringLiteral("Texto"), TFieldType::ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("Inteiro"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Real"), TFieldType::ftFloat);
    ds.FieldDefs().Add(QStringLiteral("Fracao"), TFieldType::ftFloat);
    ds.FieldDefs().Add(QStringLiteral("Dia"), TFieldType::ftDate);
    ds.FieldDefs().Add(QStringLiteral("Grande"), TFieldType::ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("Sim"), TFieldType::ftBoolean);
    ds.CreateDataSet();
    ds.Append();
    Campo("Texto").SetAsString(QStringLiteral("abc"));
    Campo("Inteiro").SetAsInteger(42);
    Campo("Real").SetAsFloat(1234.5);
    Campo("Fracao").SetAsFloat(2.5);
    Campo("Dia").SetAsDateTime(sysutils::EncodeDate(2024, 12, 25));
    Campo("Grande").SetAsLargeInt(7);
    Campo("Sim").SetAsBoolean(true);
    ds.Post();
    // Nothing is assigned between this Append and its Post, so the columns of the second row stay
    // NULL.
    ds.Append();
    ds.Post();
    ds.First();
  }

  // Gives the dataset's own field, which reads the current row: after Next the same call yields
  // NULL. The name must be one defined in SetUp.
  dataset::TField& Campo(const char* nome) { return *ds.FieldByName(QString::fromLatin1(nome)); }

  TClientDataSet ds;
};

}  // namespace

// The kind decides how a value is shown: the integer 42 becomes 42 in Numero but 42,00 in Valor,
// and one date gives 25/12/2024 or 12/2024. A date loaded into Numero gives 0, without a message
// or an exception.
TEST_F(Campos, LoadsByTheFieldsType) {
  struct Caso {
    TipoTratamento tratamento;
    const char* campo;
    const char* esperado;
  } casos[] = {
      {T::Geral, "Texto", "abc"},      {T::Numero, "Inteiro", "42"},  {T::Valor, "Inteiro", "42,00"},
      {T::Valor, "Real", "1.234,50"},  {T::Data, "Dia", "25/12/2024"}, {T::MesAno, "Dia", "12/2024"},
      {T::Numero, "Dia", "0"},
  };
  for (const Caso& c : casos) {
    TAdvEdit edit;
    edit.setAdvTratamento(c.tratamento);
    edit.advCarregarCampo(Campo(c.campo));
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.esperado)) << c.campo;
  }
  EXPECT_TRUE(testsupport::ScriptedUi().boxes.empty());
}

TEST_F(Campos, NullGivesTheDefault) {
  ds.Next();
  TAdvEdit numero;
  numero.setAdvTratamento(T::Numero);
  // A text other than the default goes in first, so that the 0 expected below must come from the
  // load and not from the kind change.
  numero.setText(QStringLiteral("9"));
  numero.advCarregarCampo(Campo("Inteiro"));
  EXPECT_EQ(numero.text(), QStringLiteral("0"));
  TAdvEdit data;
  data.setAdvTratamento(T::Data);
  data.setText(QStringLiteral("01/01/2020"));
  data.advCarregarCampo(Campo("Dia"));
  EXPECT_EQ(data.text(), QStringLiteral("  /  /    "));
}

TEST_F(Campos, UnknownTypeIsReportedAndLeavesTheText) {
  // The field's type counts, not its value: 7 would fit a whole-number control, yet as ftLargeint
  // it is refused.
  for (const char* campo : {"Grande", "Sim"}) {
    // Boxes stay recorded between passes; without the reset the second pass would find both
    // messages.
    testsupport::ScriptedUi().Reset();
    TAdvEdit edit;
    edit.setObjectName(QStringLiteral("EditCodigo"));
    edit.setAdvTratamento(T::Numero);
    edit.setText(QStringLiteral("5"));
    edit.advCarregarCampo(Campo(campo));
    EXPECT_EQ(edit.text(), QStringLiteral("5"));
    const QString tipo = driver::FieldTypeName(Campo(campo).DataType());
    EXPECT_EQ(testsupport::ScriptedUi().BoxTexts(),
              QStringList{QStringLiteral("ERRO DE CONVERSÃO (advEdit) - Dado ") + tipo +
                          QStringLiteral(" não Reconhecido por EditCodigo")});
  }
}

// 2.5 is written as 2,5 before the whole-number normalisation throws, so the control ends with the
// new text, not with the 0 it held.
TEST_F(Campos, FractionIntoAWholeNumberIsAConversionError) {
  TAdvEdit edit;
  edit.setAdvTratamento(T::Numero);
  EXPECT_THROW(edit.advCarregarCampo(Campo("Fracao")), sysutils::EConvertError);
  EXPECT_EQ(edit.text(), QStringLiteral("2,5"));
}
