#include <gtest/gtest.h>

#include "platform/sysutils/Exception.h"
#include "rules/URegra.h"
#include "rules/URegraFormulario.h"

#include <functional>

using namespace rules;

TEST(RuleBits, ActionsMomentsAndFlags) {
  EXPECT_EQ(MontarAcao(true, true, true), 14);
  EXPECT_EQ(MontarAcao(false, false, false), 0);
  EXPECT_EQ(MontarAcao(true, false, true), 10);
  EXPECT_EQ(MontarMomento(true, true), 6);
  EXPECT_EQ(MontarMomento(false, true), 4);
  // Reading: bit 0 and the high bits are ignored; the value is taken as a byte.
  struct Case {
    int64_t stored;
    bool inclusao, alteracao, exclusao;
  } cases[] = {{3, true, false, false}, {14, true, true, true}, {0, false, false, false},
               {256 + 4, false, true, false}, {-1, true, true, true}};
  for (const auto& c : cases) {
    uint8_t b = ByteDoValor(c.stored);
    EXPECT_EQ(TemBit(b, kAcaoInclusao), c.inclusao) << c.stored;
    EXPECT_EQ(TemBit(b, kAcaoAlteracao), c.alteracao) << c.stored;
    EXPECT_EQ(TemBit(b, kAcaoExclusao), c.exclusao) << c.stored;
  }
  EXPECT_TRUE(LerFlag(1));
  for (int64_t v : {0, 2, -1, 257}) EXPECT_FALSE(LerFlag(v)) << v;
}

TEST(DadosParametroWriter, WritesTheFourItems) {
  EXPECT_EQ(EscreverDadosParametro({QStringLiteral("2 - Integer"), QStringLiteral("EdtTotal"), QStringLiteral("Sim")}),
            QStringLiteral("TipoParametro=2#NomeObjeto=EdtTotal#FlagRetornaValor=Sim#ValorFixo=#"));
  const QString shortest = EscreverDadosParametro({});
  EXPECT_EQ(shortest, QStringLiteral("TipoParametro=#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"));
  EXPECT_EQ(shortest.size(), 56);
  EXPECT_EQ(EscreverDadosParametro({QStringLiteral("4 - DateTime"), QString(150, QLatin1Char('x')), QStringLiteral("Sim")}).size(), 210);
}

TEST(DadosParametroReader, ReadsWhatTheEditorAndOthersWrote) {
  struct Case {
    const char* text;
    const char* tipo;
    const char* objeto;
    const char* retorna;
  } cases[] = {
      {"TipoParametro=2#NomeObjeto=EdtTotal#FlagRetornaValor=Sim#ValorFixo=#", "2 - Integer", "EdtTotal", "Sim"},
      {"TipoParametro=#NomeObjeto=#FlagRetornaValor=#ValorFixo=#", "", "", ""},
      {"tipoparametro=3#NOMEOBJETO=x", "3 - Float", "x", ""},
      {"TipoParametro=7#NomeObjeto=a", "", "a", ""},
      {"TipoParametro= 1#NomeObjeto=a", "", "a", ""},  // the blank ends the item; "1" is an item of its own
      {"TipoParametro=1#NomeObjeto=Edt Total#FlagRetornaValor=Sim", "1 - String", "Edt", "Sim"},
      {"TipoParametro=4#ValorFixo=123#NomeObjeto=Obj#Extra=1", "4 - DateTime", "Obj", ""},
      {"  TipoParametro=1 ## NomeObjeto=b#", "1 - String", "b", ""},
      {"\"NomeObjeto=a b\"\"c\"#TipoParametro=2", "2 - Integer", "a b\"c", ""},
      {"NomeObjeto=first#NomeObjeto=second", "", "first", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    DadosParametro d = LerDadosParametro(QString::fromUtf8(c.text));
    EXPECT_EQ(d.TipoParametro, QString::fromUtf8(c.tipo)) << c.text;
    EXPECT_EQ(d.NomeObjeto, QString::fromUtf8(c.objeto)) << c.text;
    EXPECT_EQ(d.FlagRetornaValor, QString::fromUtf8(c.retorna)) << c.text;
  }
}

TEST(DadosParametroReader, SplitsItemsAtHashesAndBlanks) {
  EXPECT_EQ(DividirItens(QStringLiteral("a##b#")), (QStringList{"a", "", "b", ""}));
  EXPECT_EQ(DividirItens(QStringLiteral("a b\tc")), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(DividirItens(QStringLiteral("\"x\"\"y\"z")), (QStringList{"x\"y", "z"}));
  EXPECT_EQ(DividirItens(QStringLiteral("\"open")), (QStringList{"open"}));
  EXPECT_EQ(DividirItens(QStringLiteral("   ")), QStringList{});
}

TEST(DadosParametroReader, ANonIntegerTypeIsAConversionError) {
  EXPECT_THROW(LerDadosParametro(QStringLiteral("TipoParametro=X#NomeObjeto=a")), sysutils::EConvertError);
}

TEST(ParameterNames, ColonsAreRemoved) {
  EXPECT_EQ(NomeParametroSemDoisPontos(QStringLiteral(":Cliente")), QStringLiteral("Cliente"));
  EXPECT_EQ(NomeParametroSemDoisPontos(QStringLiteral("a:b")), QStringLiteral("ab"));
}

// ---- The rule value ----

struct Diferenca {
  const char* nome;
  std::function<void(TRegra&)> mudar;
  bool igual;
};
void PrintTo(const Diferenca& d, std::ostream* os) { *os << d.nome; }

class RegraComparada : public testing::TestWithParam<Diferenca> {};

TEST_P(RegraComparada, IgualSoQuandoNadaGuardadoMuda) {
  TRegra guardada;
  guardada.codRegra = 7;
  guardada.programa = QStringLiteral("Pedido");
  guardada.nomeRegra = QStringLiteral("Limite");
  guardada.flagAtiva = 1;
  guardada.parametros = {{QStringLiteral("A"), QStringLiteral("TipoParametro=1#")},
                         {QStringLiteral("B"), QStringLiteral("TipoParametro=2#")}};
  TRegra outra = guardada;
  GetParam().mudar(outra);
  EXPECT_EQ(guardada == outra, GetParam().igual);
  EXPECT_EQ(outra == guardada, GetParam().igual);
}

INSTANTIATE_TEST_SUITE_P(
    Diferencas, RegraComparada,
    testing::Values(
        Diferenca{"nada", [](TRegra&) {}, true},
        Diferenca{"parametros_em_outra_ordem", [](TRegra& r) { std::swap(r.parametros[0], r.parametros[1]); }, true},
        Diferenca{"dados_de_um_parametro", [](TRegra& r) { r.parametros[1].dados += QLatin1Char('#'); }, false},
        Diferenca{"parametro_a_mais", [](TRegra& r) { r.parametros.push_back({QStringLiteral("C"), QString()}); }, false},
        Diferenca{"parametro_trocado_pelo_mesmo_numero",
                  [](TRegra& r) { r.parametros[0].nome = QStringLiteral("C"); }, false},
        // A flag the editor never writes (2) is not the 1 it writes, though both read as checked or not.
        Diferenca{"flag_2_em_vez_de_1", [](TRegra& r) { r.flagAtiva = 2; }, false},
        Diferenca{"texto_com_espaco_no_fim", [](TRegra& r) { r.nomeRegra += QLatin1Char(' '); }, false},
        Diferenca{"dados_da_regra", [](TRegra& r) { r.dadosRegra = QStringLiteral("x"); }, false},
        Diferenca{"status_da_transacao", [](TRegra& r) { r.statusTransacao = 0; }, false}),
    [](const testing::TestParamInfo<Diferenca>& info) { return std::string(info.param.nome); });
