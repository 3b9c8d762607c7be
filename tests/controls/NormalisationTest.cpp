// Normalisation, the value operations, the date check and the kind change, without key events.
#include <gtest/gtest.h>

#include "controls/TAdvEditP.h"
#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/SysUtils.h"

using sysutils::EConvertError;
using sysutils::EncodeDate;
using T = TAdvEdit;

namespace {

struct CasoFormato {
  TipoTratamento tratamento;
  const char* mascara;  // nullptr: the kind's own
  const char* texto;
  const char* esperado;
};

const CasoFormato kFormatos[] = {
    {T::Numero, nullptr, "007", "7"},
    {T::Numero, nullptr, "", "0"},
    {T::Numero, nullptr, "  ", "0"},
    {T::Valor, nullptr, "1234,5", "1.234,50"},
    {T::Valor, nullptr, "1.234,5", "1.234,50"},
    {T::Valor, nullptr, "0", "0,00"},
    {T::Valor, nullptr, "-7", "-7,00"},
    {T::Valor, nullptr, ",5", "0,50"},
    {T::Valor, nullptr, "123456789", "23.456.789,00"},
    {T::Valor, nullptr, "-123456789", "23.456.789,00"},
    {T::ValorSinal, nullptr, "-123456789", "-23.456.789,00"},
    {T::ValorSinal, nullptr, "2,675", "2,68"},
    {T::Valor, "0.0", "2,25", "2,3"},
    {T::CodigoGrupo, nullptr, "12345", "0.001.23.45"},
    {T::CodigoGrupo, nullptr, "1.234.56.78", "1.234.56.78"},
    {T::CEP, nullptr, "12345678", "12345-678"},
    {T::CEP, nullptr, "5", "5-"},
    {T::CEP, nullptr, "     -   ", "     -   "},
    {T::CodigoBanco, "##.###", "1234", "1.234"},
    {T::CodigoBanco, "##.###", "12", "12"},
    {T::CodigoBanco, "##.###", "0012", "12"},
    {T::CodigoBanco, "##.###", "", "0"},
    {T::CodigoBanco, "##.###", " ", "00.000"},
    {T::CodigoEntidade, nullptr, "A12", "A000012"},
    {T::CodigoEntidade, nullptr, "A", "A000000"},
    {T::CodigoEntidade, nullptr, "b12", "b12"},
    {T::Geral, "[%s]", "x", "[x]"},
    {T::Geral, "%-4s|", "ab", "ab  |"},
    {T::Data, nullptr, "", "  /  /    "},
    {T::Data, nullptr, "31/02/2024", "31/02/2024"},
    {T::DiaMes, nullptr, "", "  /  "},
    {T::MesAno, nullptr, "", "  /    "},
};

// googletest finds this function through the namespace of its argument, so it must stay in the
// same namespace as CasoFormato; otherwise a failing case would be printed as raw bytes.
void PrintTo(const CasoFormato& c, std::ostream* os) {
  *os << "kind " << static_cast<int>(c.tratamento) << " \"" << c.texto << "\"";
}

// Serves only the TEST_P below, whose cases run as Table/Normalisation. The plain TESTs that share
// the suite name derive from testing::Test and do not use this class.
class Normalisation : public testing::TestWithParam<CasoFormato> {};

// A control of the kind; the bank code's mask is written before its kind, as its default follows
// the mask it finds.
void Configurar(TAdvEdit& edit, const CasoFormato& c) {
  if (c.tratamento == T::CodigoBanco && c.mascara) edit.setAdvMask(QString::fromUtf8(c.mascara));
  edit.setAdvTratamento(c.tratamento);
  // For the other kinds the mask has to come second, because setting a kind also installs that
  // kind's own mask and would replace this one.
  if (c.tratamento != T::CodigoBanco && c.mascara) edit.setAdvMask(QString::fromUtf8(c.mascara));
}

}  // namespace

TEST_P(Normalisation, FormatsTheTextByKind) {
  const CasoFormato& c = GetParam();
  TAdvEdit edit;
  Configurar(edit, c);
  // Set after the mask, since writing a mask can already format the text present. setText itself
  // stores the raw text, so the result checked below is the work of advFormatar.
  edit.setText(QString::fromUtf8(c.texto));
  edit.advFormatar();
  EXPECT_EQ(edit.text(), QString::fromUtf8(c.esperado));
}

INSTANTIATE_TEST_SUITE_P(Table, Normalisation, testing::ValuesIn(kFormatos));

// Pairs with the table above: blanks alone count as empty and give 0, but the blank after the
// digit in "7 " is an error; ",5" is read as 0,50, but a lone comma is no value.
TEST(Normalisation, ConversionErrorsReachTheCallerAndLeaveTheText) {
  struct Caso {
    TipoTratamento tratamento;
    const char* mascara;
    const char* texto;
  } casos[] = {
      {T::Numero, nullptr, "abc"},  {T::Numero, nullptr, "7 "},   {T::Valor, nullptr, ","},
      {T::ValorSinal, nullptr, "-"}, {T::CodigoBanco, "##.###", "12a4"}, {T::Geral, "%d", "x"},
  };
  for (const Caso& c : casos) {
    TAdvEdit edit;
    if (c.tratamento == T::CodigoBanco) edit.setAdvMask(QString::fromUtf8(c.mascara));
    edit.setAdvTratamento(c.tratamento);
    edit.setText(QString::fromUtf8(c.texto));
    // In Geral, writing the mask formats the current text at once, so the error already leaves
    // setAdvMask. That is why the text is set before the mask here, unlike in Configurar.
    if (c.tratamento == T::Geral) EXPECT_THROW(edit.setAdvMask(QString::fromUtf8(c.mascara)), EConvertError);
    else EXPECT_THROW(edit.advFormatar(), EConvertError) << c.texto;
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.texto));
  }
}

// A12 becomes A000012 with only the first 0 selected, position 1 and length 1. Entering the
// control by focus selects all six digits instead.
TEST(Normalisation, EntityCodeSelectsItsFirstDigitAfterPadding) {
  TAdvEdit edit;
  edit.setAdvTratamento(T::CodigoEntidade);
  edit.setText(QStringLiteral("A12"));
  edit.advFormatar();
  EXPECT_EQ(edit.SelStart(), 1);
  EXPECT_EQ(edit.SelLength(), 1);
  // Writing the mask of an entity code has no effect.
  edit.setAdvMask(QStringLiteral("[%s]"));
  EXPECT_EQ(edit.advMask(), QStringLiteral("%s"));
}

// $DATE is a symbolic default that is turned into the current date when the text is cleared or
// formatted while blank.
TEST(Normalisation, TodayAsDefaultDate) {
  TAdvEdit edit;
  edit.setAdvTratamento(T::Data);
  edit.setAdvValorPadrao(QStringLiteral("$DATE"));
  edit.setText(QStringLiteral("25/12/2024"));
  edit.advLimpar();
  EXPECT_EQ(edit.text(), sysutils::DateToStr(sysutils::Date()));
  // Blanks without the separators count as an empty date too, so formatting puts the default in.
  edit.setText(QStringLiteral("   "));
  edit.advFormatar();
  EXPECT_EQ(edit.text(), sysutils::DateToStr(sysutils::Date()));
}

TEST(ValueOperations, IntegerReadingByKind) {
  struct Caso {
    TipoTratamento tratamento;
    const char* texto;
    int32_t esperado;
  } casos[] = {
      {T::Numero, "", 0},          {T::Numero, "12", 12},           {T::Valor, "1.234,50", 1234},
      {T::ValorSinal, "-1.234,99", -1234}, {T::CodigoGrupo, "0.001.23.45", 12345}, {T::CEP, "12345-678", 12345678},
      {T::CodigoBanco, "1.234", 1234}, {T::Geral, "12", 0},            {T::Data, "25/12/2024", 0},
  };
  for (const Caso& c : casos) {
    TAdvEdit edit;
    edit.setAdvTratamento(c.tratamento);
    edit.setText(QString::fromUtf8(c.texto));
    EXPECT_EQ(edit.advGetInteiro(), c.esperado) << c.texto;
  }
  // No text is set: the kind change has already put the blank postal pattern in, and that is not
  // treated as empty the way "" is in Numero.
  TAdvEdit cep;
  cep.setAdvTratamento(T::CEP);
  EXPECT_THROW(cep.advGetInteiro(), EConvertError);  // the blank pattern is no number
}

// Reading has a side effect: advGetValor formats the control first, so 1234,5 is shown as 1.234,50
// afterwards. A caller must not count on the typed text surviving the read.
TEST(ValueOperations, DecimalReadingNormalisesFirst) {
  TAdvEdit edit;
  edit.setAdvTratamento(T::Valor);
  edit.setText(QStringLiteral("1234,5"));
  EXPECT_DOUBLE_EQ(edit.advGetValor(), 1234.5);
  EXPECT_EQ(edit.text(), QStringLiteral("1.234,50"));
  EXPECT_EQ(edit.advGetInteiro(), 1234);
  edit.setText(QString());
  EXPECT_EQ(edit.advGetValor(), 0.0);

  TAdvEdit numero;
  numero.setAdvTratamento(T::Numero);
  numero.setText(QStringLiteral("007"));
  EXPECT_DOUBLE_EQ(numero.advGetValor(), 7.0);

  // A new control is Geral, which has no decimal value: the read gives 0 and leaves the text
  // alone.
  TAdvEdit geral;
  geral.setText(QStringLiteral("12"));
  EXPECT_EQ(geral.advGetValor(), 0.0);
  EXPECT_EQ(geral.text(), QStringLiteral("12"));
}

TEST(ValueOperations, IntegerOfAValueBeyondTheIntegerRangeIsAConversionError) {
  TAdvEdit edit;
  edit.setAdvTratamento(T::Valor);
  edit.setAdvMask(QStringLiteral("#,###,###,###,##0.00"));
  // 3e9 lies above 2147483647, the largest 32-bit integer. The amount itself is held correctly,
  // and only the integer read fails.
  edit.advSetValor(3e9);
  EXPECT_EQ(edit.text(), QStringLiteral("3.000.000.000,00"));
  EXPECT_THROW(edit.advGetInteiro(), EConvertError);
}

// The setters format what they write, so no advFormatar call follows: -3 appears as -3,00 in
// Valor, and 12345 is padded and separated in the group code.
TEST(ValueOperations, WritesNormalise) {
  TAdvEdit valor;
  valor.setAdvTratamento(T::Valor);
  valor.advSetValor(1234.5);
  EXPECT_EQ(valor.text(), QStringLiteral("1.234,50"));
  valor.advSetInteiro(-3);
  EXPECT_EQ(valor.text(), QStringLiteral("-3,00"));

  TAdvEdit grupo;
  grupo.setAdvTratamento(T::CodigoGrupo);
  grupo.advSetInteiro(12345);
  EXPECT_EQ(grupo.text(), QStringLiteral("0.001.23.45"));

  TAdvEdit numero;
  numero.setAdvTratamento(T::Numero);
  numero.advSetValor(3);
  EXPECT_EQ(numero.text(), QStringLiteral("3"));
  // A fraction in a whole-number control fails in the normalisation; the written text stays.
  EXPECT_THROW(numero.advSetValor(1.5), EConvertError);
  EXPECT_EQ(numero.text(), QStringLiteral("1,5"));
}

TEST(ValueOperations, DatesByKind) {
  // The 0.75 is a time of day, 18:00. It must not reach the text, and advGetData further down has
  // to return the bare date.
  const sysutils::TDateTime natal = EncodeDate(2024, 12, 25) + 0.75;
  struct Caso {
    TipoTratamento tratamento;
    const char* esperado;
  } casos[] = {{T::Data, "25/12/2024"}, {T::DiaMes, "25/12"}, {T::MesAno, "12/2024"}, {T::Numero, "0"}, {T::Geral, ""}};
  for (const Caso& c : casos) {
    TAdvEdit edit;
    edit.setAdvTratamento(c.tratamento);
    edit.advSetData(natal);
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.esperado));
  }
  TAdvEdit data;
  data.setAdvTratamento(T::Data);
  data.advSetData(natal);
  EXPECT_EQ(data.advGetData(), EncodeDate(2024, 12, 25));
  data.advLimpar();
  EXPECT_EQ(data.text(), QStringLiteral("  /  /    "));
  // A cleared date has no value to return, so a caller must expect the exception or check the date
  // first.
  EXPECT_THROW(data.advGetData(), EConvertError);
  EXPECT_EQ(TAdvEdit::advRemoveCaractere(u'.', QStringLiteral("1.234.567")), QStringLiteral("1234567"));
}

// Years run from 1753 to 9999. 1900 is no leap year and 2000 is one, so 29/02 fails in the first
// and passes in the second. DiaMes has no year and therefore accepts 29/02. Blanks before a digit
// are allowed, as in " 1/ 2/2024", but not after it, as in "25/1 /2024". A number too large for an
// integer must give false and not an exception. The blank pattern is invalid here, although
// leaving a control that holds it shows no message. Kinds without a date are always valid.
TEST(DateCheck, Boundaries) {
  struct Caso {
    TipoTratamento tratamento;
    const char* texto;
    bool valida;
  } casos[] = {
      {T::Data, "31/04/2024", false}, {T::Data, "30/04/2024", true},  {T::Data, "29/02/2024", true},
      {T::Data, "29/02/2023", false}, {T::Data, "29/02/1900", false}, {T::Data, "29/02/2000", true},
      {T::Data, "31/12/1752", false}, {T::Data, "01/01/1753", true},  {T::Data, "31/12/9999", true},
      {T::Data, "01/01/10000", false}, {T::Data, "01/13/2024", false}, {T::Data, "00/01/2024", false},
      {T::Data, "  /  /    ", false}, {T::Data, "25/1 /2024", false}, {T::Data, " 1/ 2/2024", true},
      {T::Data, "1/2/2024", true},    {T::Data, "25/12/24", false},   {T::Data, "25/12/2024/", false},
      {T::Data, "25-12-2024", false}, {T::Data, "+1/02/2024", false}, {T::Data, "99999999999/1/2024", false},
      {T::DiaMes, "31/02", false},    {T::DiaMes, "29/02", true},     {T::DiaMes, "31/04", false},
      {T::DiaMes, "31/12", true},     {T::DiaMes, "  /  ", false},    {T::DiaMes, "3112", false},
      {T::MesAno, "12/2024", true},   {T::MesAno, "13/2024", false},  {T::MesAno, "00/2024", false},
      {T::MesAno, "01/1752", false},  {T::MesAno, "01/1753", true},   {T::MesAno, "12/9999", true},
      {T::Geral, "qualquer", true},   {T::Numero, "", true},
  };
  for (const Caso& c : casos) {
    TAdvEdit edit;
    edit.setAdvTratamento(c.tratamento);
    edit.setText(QString::fromUtf8(c.texto));
    EXPECT_EQ(edit.advDataValida(), c.valida) << static_cast<int>(c.tratamento) << " " << c.texto;
  }
}

// The steps build on each other: each length expected later was set or saved by an earlier kind
// change, so their order matters.
TEST(KindChange, SettingsAndRememberedLengths) {
  TAdvEdit edit;
  edit.setMaxLength(10);
  edit.setAdvTratamento(T::Numero);  // Geral never had a length of its own: Numero takes 10
  EXPECT_EQ(edit.maxLength(), 10);
  EXPECT_EQ(edit.text(), QStringLiteral("0"));
  // This 3 is saved for Numero when the next line leaves that kind, and it comes back when Numero
  // is set again below.
  edit.setMaxLength(3);
  edit.setAdvTratamento(T::Data);
  EXPECT_EQ(edit.maxLength(), 0);
  EXPECT_EQ(edit.text(), QStringLiteral("  /  /    "));
  EXPECT_TRUE(edit.advValidaData());
  EXPECT_EQ(edit.toolTip(), QStringLiteral("Tecle F2 para calendario e calcular data"));
  edit.setAdvTratamento(T::Geral);  // back to what Geral had when it was left
  EXPECT_EQ(edit.maxLength(), 10);
  EXPECT_TRUE(edit.toolTip().isEmpty());
  EXPECT_TRUE(edit.advValidaData());  // the kind change never clears it
  edit.setAdvTratamento(T::Numero);
  EXPECT_EQ(edit.maxLength(), 3);

  edit.setAdvTratamento(T::CodigoEntidade);
  // Room for one letter and six digits, as in A000012.
  EXPECT_EQ(edit.maxLength(), 7);
  EXPECT_EQ(edit.text(), QString());
  edit.setAdvTratamento(T::CodigoGrupo);
  EXPECT_EQ(edit.advValorPadrao(), QStringLiteral("0.000.00.00"));
  EXPECT_EQ(edit.text(), QStringLiteral("0.000.00.00"));
  // The group code's blank pattern is made of zeros, not of spaces as in the dates and the postal
  // code.
  EXPECT_EQ(edit.PadraoEmBranco(), QStringLiteral("0.000.00.00"));
  edit.setAdvTratamento(T::CEP);
  EXPECT_EQ(edit.text(), QStringLiteral("     -   "));
  edit.setAdvTratamento(T::ValorSinal);
  EXPECT_EQ(edit.advMask(), QStringLiteral("##,###,##0.00"));
  EXPECT_EQ(edit.text(), QStringLiteral("0,00"));

  // Writing the current kind changes nothing, the text included.
  edit.setText(QStringLiteral("5"));
  edit.setAdvTratamento(T::ValorSinal);
  // A real kind change would have replaced the 5 with the default 0,00, and formatting would have
  // made it 5,00.
  EXPECT_EQ(edit.text(), QStringLiteral("5"));
}
