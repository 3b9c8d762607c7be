// The reading of a command line from a table of modes: a small table with two modes that share an
// option name, one option with fixed values and one that takes no value.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/LinhaComando.h"

namespace {

using Pedido = app::TLeitura::Pedido;

// Fills the function slot of each mode in the table. No test here calls it, so its 0 is never
// checked.
int Nada(const app::TChamada&) { return 0; }

// The static table is built on the first call and outlives every test, so a reading may keep a
// pointer to one of its modes after LerArgumentos returns.
const app::TLinhaComando& Tabela() {
  // The first mode has no option name: it is the bare call of the program. In an option the second
  // text names the value and the list fixes the choices, so --formato has choices but no name, and
  // --tudo has neither and takes no value. --programa stands in both modes and must be looked up
  // in the mode given.
  static const app::TLinhaComando linha{
      QStringLiteral("prog"),
      QStringLiteral("9.1"),
      {{QString(), QString(), QStringLiteral("Abre a janela."), {}, Nada},
       {QStringLiteral("--verificar"),
        QStringLiteral("CONEXAO"),
        QStringLiteral("Verifica."),
        {{QStringLiteral("--programa"), QStringLiteral("NOME"), {}, QStringLiteral("só um programa")},
         {QStringLiteral("--formato"), QString(), {QStringLiteral("texto"), QStringLiteral("csv")},
          QStringLiteral("a forma")}},
        Nada},
       {QStringLiteral("--exportar"),
        QStringLiteral("ARQUIVO"),
        QStringLiteral("Exporta."),
        {{QStringLiteral("--programa"), QStringLiteral("NOME"), {}, QStringLiteral("só um programa")},
         {QStringLiteral("--tudo"), QString(), {}, QStringLiteral("também as inativas")}},
        Nada}}};
  return linha;
}

// One command line and its expected reading. Unless pedido is Modo, just pedido and erro are
// compared, so those cases leave modo, valor and opcoes empty.
struct Caso {
  // Becomes the last part of the test's name, so it must be unique and hold only characters that
  // are valid in an identifier.
  const char* nome;
  // Holds the arguments without the program's own name: an empty list is a bare call.
  QStringList argumentos;
  Pedido pedido;
  QString modo;                            // Pedido::Modo: the mode's option ("" for the bare one)
  QString valor;                           // the mode option's value
  std::map<QString, QString> opcoes;       // the options read
  QString erro;                            // Pedido::ErroDeUso
};

class LerArgumentos : public testing::TestWithParam<Caso> {};

TEST_P(LerArgumentos, GivesTheModeItsOptionsOrTheProblem) {
  const Caso& c = GetParam();
  const app::TLeitura l = app::LerArgumentos(Tabela(), c.argumentos);
  // A wrong kind of request would make the later checks meaningless, so the test stops here and
  // prints the error text that was read.
  ASSERT_EQ(l.pedido, c.pedido) << l.erro.toStdString();
  // Checked on success too: a mode read correctly must leave no error text.
  EXPECT_EQ(l.erro, c.erro);
  if (c.pedido != Pedido::Modo) return;
  // Must stop the test on null, because the next line dereferences the pointer.
  ASSERT_NE(l.chamada.modo, nullptr);
  EXPECT_EQ(l.chamada.modo->opcao, c.modo);
  EXPECT_EQ(l.chamada.valor, c.valor);
  // Whole maps are compared, so an option read but not expected fails just like one that was
  // missed.
  EXPECT_EQ(l.chamada.opcoes, c.opcoes);
  // An option given with an empty value is told apart from one not given.
  for (const auto& [nome, valor] : c.opcoes) EXPECT_FALSE(l.chamada.Valor(nome).isNull()) << nome.toStdString();
  // A null text means "not given". QString's == treats null and empty as equal, so the map
  // comparison above cannot show the difference and isNull has to.
  EXPECT_TRUE(l.chamada.Valor(QStringLiteral("--nunca")).isNull());
}

QStringList A(std::initializer_list<const char*> args) {
  QStringList l;
  for (const char* a : args) l << QString::fromUtf8(a);
  return l;
}
QString Q(const char* s) { return QString::fromUtf8(s); }

// The cases fix how values are split and taken. "--verificar=a=b" is cut at the first equals sign
// and gives "a=b". In "--verificar --programa P" the next word is an option, so the value is
// missing, yet "--exportar=--x" accepts a dashed value because it follows the equals sign. An
// empty argument counts as a value.
INSTANTIATE_TEST_SUITE_P(
    Casos, LerArgumentos,
    testing::Values(
        Caso{"Nothing", {}, Pedido::Modo, Q(""), Q(""), {}, {}},
        Caso{"ModeAfterItsOptions", A({"--programa", "Vendas", "--verificar", "Empresa 'Um'"}), Pedido::Modo,
             Q("--verificar"), Q("Empresa 'Um'"), {{Q("--programa"), Q("Vendas")}}, {}},
        Caso{"ValuesAfterAnEqualsSign", A({"--verificar=a=b", "--formato=csv"}), Pedido::Modo, Q("--verificar"),
             Q("a=b"), {{Q("--formato"), Q("csv")}}, {}},
        Caso{"EmptyValuesAreGiven", A({"--verificar=", "--programa", ""}), Pedido::Modo, Q("--verificar"), Q(""),
             {{Q("--programa"), Q("")}}, {}},
        Caso{"AValueThatLooksLikeAnOptionAfterEquals", A({"--exportar=--x", "--tudo"}), Pedido::Modo,
             Q("--exportar"), Q("--x"), {{Q("--tudo"), Q("")}}, {}},
        Caso{"SharedOptionNameInTheOtherMode", A({"--exportar", "f.ini", "--programa", "P"}), Pedido::Modo,
             Q("--exportar"), Q("f.ini"), {{Q("--programa"), Q("P")}}, {}},
        Caso{"HelpAnywhere", A({"--verificar", "X", "--help"}), Pedido::Ajuda, {}, {}, {}, {}},
        Caso{"ShortHelp", A({"-h"}), Pedido::Ajuda, {}, {}, {}, {}},
        Caso{"Version", A({"--version"}), Pedido::Versao, {}, {}, {}, {}},
        Caso{"UnknownOption", A({"--verificar", "X", "-x"}), Pedido::ErroDeUso, {}, {}, {},
             Q("Opção desconhecida: -x")},
        Caso{"UnknownOptionWithValue", A({"--saida=a"}), Pedido::ErroDeUso, {}, {}, {},
             Q("Opção desconhecida: --saida")},
        Caso{"MissingValueAtTheEnd", A({"--verificar"}), Pedido::ErroDeUso, {}, {}, {},
             Q("Falta o valor de --verificar.")},
        Caso{"MissingValueBeforeAnotherOption", A({"--verificar", "--programa", "P"}), Pedido::ErroDeUso, {}, {}, {},
             Q("Falta o valor de --verificar.")},
        Caso{"ValueNotAmongTheChoices", A({"--verificar", "X", "--formato", "xml"}), Pedido::ErroDeUso, {}, {}, {},
             Q("Valor desconhecido de --formato: xml (use texto ou csv).")},
        Caso{"OptionWithoutAMode", A({"--programa", "P"}), Pedido::ErroDeUso, {}, {}, {},
             Q("A opção --programa só vale com --verificar ou --exportar.")},
        Caso{"OptionOfAnotherMode", A({"--exportar", "f", "--formato", "csv"}), Pedido::ErroDeUso, {}, {}, {},
             Q("A opção --formato só vale com --verificar.")},
        Caso{"TwoModes", A({"--verificar", "X", "--exportar", "f"}), Pedido::ErroDeUso, {}, {}, {},
             Q("As opções --verificar e --exportar não podem ser usadas juntas.")},
        Caso{"OptionTwice", A({"--verificar", "X", "--programa", "A", "--programa=B"}), Pedido::ErroDeUso, {}, {},
             {}, Q("A opção --programa foi dada duas vezes.")},
        Caso{"ValueForAnOptionThatTakesNone", A({"--exportar", "f", "--tudo=sim"}), Pedido::ErroDeUso, {}, {}, {},
             Q("A opção --tudo não leva valor.")},
        Caso{"Argument", A({"regras.ini"}), Pedido::ErroDeUso, {}, {}, {}, Q("Argumento inesperado: regras.ini")},
        Caso{"LoneDash", A({"-"}), Pedido::ErroDeUso, {}, {}, {}, Q("Argumento inesperado: -")}),
    [](const testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

// The usage text is made from the same table: every mode with its options, each option once more
// with its help, and the two options every program has.
TEST(TextoDeUso, ShowsEveryModeAndOptionOfTheTable) {
  // The exact text also fixes the help column: "--formato texto|csv" has 19 characters and two
  // blanks follow, so help starts 21 characters after the option. The --exportar mode keeps that
  // column although its longest option has only 15, so the width is not worked out mode by mode.
  EXPECT_EQ(app::TextoDeUso(Tabela()),
            QStringLiteral("Uso:\n"
                           "  prog\n"
                           "      Abre a janela.\n"
                           "  prog --verificar CONEXAO [--programa NOME] [--formato texto|csv]\n"
                           "      Verifica.\n"
                           "      --programa NOME      só um programa\n"
                           "      --formato texto|csv  a forma\n"
                           "  prog --exportar ARQUIVO [--programa NOME] [--tudo]\n"
                           "      Exporta.\n"
                           "      --programa NOME      só um programa\n"
                           "      --tudo               também as inativas\n"
                           "  prog --help | --version\n"
                           "      Mostra esta ajuda ou a versão do programa.\n"));
}

}  // namespace
