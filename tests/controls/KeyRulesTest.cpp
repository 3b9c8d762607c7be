// Typing into each kind with real key events: which keys and characters are taken, where the
// caret goes and what stays selected.
#include "EditFixture.h"

using T = TAdvEdit;

namespace {

struct CasoTecla {
  TipoTratamento tratamento;
  const char* inicial;
  int inicio, selecao;  // caret (selection start) and selection length before the keys
  const char* teclas;
  const char* esperado;
  int inicioEsperado, selecaoEsperada;
};

// The rules "the caret" refers to is the selection start; all positions count from 0.
const CasoTecla kCasos[] = {
    // Dates are typed in place over their pattern, the caret jumping the separators.
    {T::Data, "  /  /    ", 0, 0, "25122024", "25/12/2024", 10, 0},
    {T::Data, "  /  /    ", 0, 0, "251220249", "25/12/2024", 10, 0},
    {T::Data, "  /  /    ", 0, 0, "2", "2 /  /    ", 1, 1},
    {T::Data, "25/12/2024", 1, 1, "7", "27/12/2024", 3, 1},
    {T::Data, "25/12/2024", 0, 0, "/", "25/12/2024", 0, 0},
    {T::Data, "25/12/2024", 2, 0, "3", "25/12/2024", 2, 0},
    {T::Data, "25/12/2024", 0, 0, "a-{BS}", "25/12/2024", 0, 0},
    // Backspace and Delete blank a digit, step over a separator, and blank a whole selection.
    {T::Data, "25/12/2024", 6, 0, "{BS}", "25/12/2024", 5, 0},
    {T::Data, "25/12/2024", 5, 0, "{BS}", "25/1 /2024", 4, 0},
    {T::Data, "25/12/2024", 0, 0, "{BS}", "25/12/2024", 0, 0},
    {T::Data, "25/12/2024", 0, 0, "{DEL}", " 5/12/2024", 1, 1},
    {T::Data, "25/12/2024", 2, 0, "{DEL}", "25/12/2024", 3, 0},
    {T::Data, "25/12/2024", 10, 0, "{DEL}", "25/12/2024", 10, 0},
    {T::Data, "25/12/2024", 0, 10, "{DEL}", "  /  /    ", 0, 0},
    {T::Data, "25/12/2024", 3, 4, "{BS}", "25/  / 024", 0, 0},
    {T::DiaMes, "  /  ", 0, 0, "3102", "31/02", 5, 0},
    {T::MesAno, "  /    ", 0, 0, "1220249", "12/2024", 7, 0},
    // Group code: "." instead of "/", the fill character "0", nothing left selected.
    {T::CodigoGrupo, "0.000.00.00", 0, 0, "1234", "1.234.00.00", 6, 0},
    {T::CodigoGrupo, "0.000.00.00", 0, 0, "123456789", "1.234.56.78", 11, 0},
    {T::CodigoGrupo, "1.234.56.78", 3, 0, "{BS}", "1.034.56.78", 2, 0},
    {T::CodigoGrupo, "1.234.56.78", 2, 0, "{BS}", "1.234.56.78", 1, 0},
    {T::CodigoGrupo, "1.234.56.78", 1, 0, "9", "1.234.56.78", 1, 0},
    // Postal code: "-" is the separator.
    {T::CEP, "     -   ", 0, 0, "12345678", "12345-678", 9, 0},
    {T::CEP, "12345-678", 5, 0, "9", "12345-678", 5, 0},
    {T::CEP, "12345-678", 9, 0, "{BS}{BS}", "12345-6  ", 7, 0},
    // Decimal values: "," starts the decimals, "." types a comma, the digit limits hold.
    {T::Valor, "", 0, 0, ",", "0,", 2, 0},
    {T::Valor, "12,5", 0, 0, ",", "12,5", 3, 0},
    {T::Valor, "1.234,50", 0, 8, ",", "0,", 2, 0},
    {T::Valor, "12", 2, 0, ".5", "12,5", 4, 0},
    {T::Valor, "12", 2, 0, "-a", "12", 2, 0},
    {T::Valor, "12.345.678,00", 10, 0, "1", "12.345.678,00", 10, 0},
    {T::Valor, "12.345.678,00", 13, 0, "1", "12.345.678,00", 13, 0},
    {T::Valor, "12.345.678,00", 0, 2, "9", "9.345.678,00", 1, 0},
    {T::Valor, "1234567", 7, 0, "8", "12345678", 8, 0},
    {T::Valor, "1,5", 3, 0, "7", "1,57", 4, 0},
    // Delete in front of the comma steps over it; Backspace behind it steps back over it and
    // the Backspace character then removes the digit before it.
    {T::Valor, "1.234,50", 5, 0, "{DEL}", "1.234,50", 6, 0},
    {T::Valor, "1.234,50", 6, 0, "{BS}", "1.23,50", 4, 0},
    {T::Valor, "1.234,50", 8, 0, "{BS}", "1.234,5", 7, 0},
    {T::Valor, "1.234,50", 0, 0, "{DEL}", ".234,50", 0, 0},
    {T::Valor, "1.234,50", 0, 0, "{BS}", "1.234,50", 0, 0},
    {T::Valor, "1.234,50", 0, 5, "{DEL}", "0,50", 0, 0},
    // The sign of ValorSinal is put in front or selects what follows it.
    {T::ValorSinal, "1.234,50", 0, 0, "-", "-1.234,50", 1, 8},
    {T::ValorSinal, "1.234,50", 3, 0, "-", "-1.234,50", 4, 5},
    {T::ValorSinal, "-1.234,50", 4, 0, "-", "-1.234,50", 1, 8},
    {T::ValorSinal, "", 0, 0, "-,5", "-0,5", 4, 0},
    {T::ValorSinal, "1,5", 3, 0, ",", "1,5", 3, 0},
    {T::ValorSinal, "-12", 3, 0, "3a", "-123", 4, 0},
    // The entity code: a letter first, then up to six digits; a letter replaces the letter.
    {T::CodigoEntidade, "", 0, 0, "a", "A", 1, 0},
    {T::CodigoEntidade, "", 0, 0, "1{ENTER}", "", 0, 0},
    {T::CodigoEntidade, "A", 1, 0, "12-", "A12", 3, 0},
    {T::CodigoEntidade, "A000012", 1, 6, "b", "B000012", 1, 6},
    {T::CodigoEntidade, "A000012", 4, 0, "c", "C000012", 1, 6},
    {T::CodigoEntidade, "A000012", 1, 0, "{BS}", "A000012", 1, 0},
    {T::CodigoEntidade, "A", 1, 0, "{BS}", "", 0, 0},
    {T::CodigoEntidade, "A000012", 0, 0, "{DEL}", "A000012", 0, 0},
    {T::CodigoEntidade, "A000012", 0, 0, "5", "A000012", 7, 0},
    {T::CodigoEntidade, "1", 1, 0, "2", "1", 1, 0},
    // Whole numbers and bank codes take digits only.
    {T::Numero, "0", 1, 0, "12a.-,", "012", 3, 0},
    {T::CodigoBanco, "1", 1, 0, "2x3", "123", 3, 0},
    // Free text takes everything, accented letters included.
    {T::Geral, "abc", 3, 0, "dé-", "abcdé-", 6, 0},
    {T::Geral, "abc", 1, 1, "{DEL}X", "aXc", 2, 0},
};

void PrintTo(const CasoTecla& c, std::ostream* os) {
  *os << NomeTratamento(c.tratamento) << " \"" << c.inicial << "\" at " << c.inicio << "+" << c.selecao << " keys "
      << c.teclas;
}

class KeyRules : public EditFixture, public testing::WithParamInterface<CasoTecla> {};

}  // namespace

TEST_P(KeyRules, TypesAsTheKindAllows) {
  const CasoTecla& c = GetParam();
  Preparar(c.tratamento, QString::fromUtf8(c.inicial), c.inicio, c.selecao);
  Teclar(edit, QString::fromUtf8(c.teclas));
  EXPECT_EQ(edit->text(), QString::fromUtf8(c.esperado));
  EXPECT_EQ(edit->SelStart(), c.inicioEsperado);
  EXPECT_EQ(edit->SelLength(), c.selecaoEsperada);
  EXPECT_TRUE(testsupport::ScriptedUi().boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyRules, testing::ValuesIn(kCasos), [](const auto& info) {
  return std::string(NomeTratamento(info.param.tratamento)) + "_" + std::to_string(info.index);
});

TEST_F(EditFixture, MaxLengthLimitsTypingButNotAssignedText) {
  Preparar(T::Geral, QStringLiteral("abc"), 3);
  edit->setMaxLength(4);
  Teclar(edit, QStringLiteral("de"));
  EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
  // A selection replaced by a character leaves room for it.
  edit->SetSelStart(0);
  edit->SetSelLength(2);
  Teclar(edit, QStringLiteral("z"));
  EXPECT_EQ(edit->text(), QStringLiteral("zcd"));
  edit->setText(QStringLiteral("longer than four"));
  EXPECT_EQ(edit->text(), QStringLiteral("longer than four"));
}

TEST_F(EditFixture, ReadOnlyControlIgnoresEveryKey) {
  Preparar(T::Data, QStringLiteral("25/12/2024"), 3, 2);
  edit->setReadOnly(true);
  DefinirAreaTransferencia(QStringLiteral("antes"));
  Teclar(edit, QStringLiteral("{DEL}{BS}{RIGHT}{LEFT}5{^C}{^X}{F2}"));
  EXPECT_EQ(edit->text(), QStringLiteral("25/12/2024"));
  EXPECT_EQ(edit->SelStart(), 3);
  EXPECT_EQ(edit->SelLength(), 2);
  EXPECT_EQ(AreaTransferencia(), QStringLiteral("antes"));
  EXPECT_TRUE(testsupport::ScriptedUi().dialogs.empty());
}

TEST_F(EditFixture, NotificationsCarryWhatTheRulesLeft) {
  Preparar(T::Numero, QStringLiteral("1"), 1);
  QList<int> teclas;
  QString caracteres;
  QObject::connect(edit, &TAdvEdit::OnKeyDown, [&](int& key, Qt::KeyboardModifiers) { teclas << key; });
  QObject::connect(edit, &TAdvEdit::OnKeyPress, [&](QChar& key) { caracteres += key.isNull() ? QChar(u'_') : key; });
  // A handler may still cancel what the rule let through.
  QObject::connect(edit, &TAdvEdit::OnKeyPress, [&](QChar& key) {
    if (key == u'9') key = QChar();
  });
  Teclar(edit, QStringLiteral("2a9"));
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
  EXPECT_EQ(teclas, (QList<int>{'2', 'A', '9'}));
  EXPECT_EQ(caracteres, QStringLiteral("2_9"));
}

TEST_F(EditFixture, ChangeNotificationFollowsEveryTextChangeOnce) {
  Preparar(T::Data, QStringLiteral("25/12/2024"), 0);
  int mudancas = 0;
  QObject::connect(edit, &TAdvEdit::OnChange, [&] { ++mudancas; });
  Teclar(edit, QStringLiteral("1"));
  EXPECT_EQ(mudancas, 1);
  edit->setText(QStringLiteral("15/12/2024"));  // identical: nothing changes
  EXPECT_EQ(mudancas, 1);
  edit->SetSelStart(4);
  edit->setText(QStringLiteral("16/12/2024"));
  EXPECT_EQ(mudancas, 2);
  EXPECT_EQ(edit->SelStart(), 0);
  EXPECT_EQ(edit->SelLength(), 0);
}
