// The rule browser's filter and order over an in-memory list: what a typed text keeps (accents and
// letter case ignored, never across two fields), and how a column orders the rows.
#include <gtest/gtest.h>

#include <QString>

#include "platform/dataset/DBClient.h"
#include "rules/ConsultaRegraFiltro.h"

namespace {

using rules::TFiltroConsulta;
using rules::TextoDeBusca;

const QStringList kCampos{"CodRegra", "Programa", "NomeRegra", "Observacoes", "MensagemValidacao"};

struct Regra {
  int cod;
  const char* programa;
  const char* nome;
  const char* observacao;
  const char* mensagem;
};

// The list as the browse statement gives it, in the database's order (codes not sorted).
const Regra kLista[] = {
    {100, "frmPedido", "Ação de crédito", "Criada na migração", "Cliente sem crédito"},
    {2, "frmCliente", "CPF obrigatório", "", "Informe o CPF"},
    {10, "FRMPEDIDO", "Limite", "Linha 1\nLinha 2", "Pão de açúcar"},
    {7, "frmNota", "avião", "Observação 12", "Sem mensagem"},
    {12, "frmNota", "Árvore", "", ""},
};

void Preencher(dataset::TClientDataSet& lista) {
  lista.FieldDefs().Add(QStringLiteral("CodRegra"), driver::TFieldType::ftInteger);
  lista.FieldDefs().Add(QStringLiteral("Programa"), driver::TFieldType::ftString, 100);
  lista.FieldDefs().Add(QStringLiteral("NomeRegra"), driver::TFieldType::ftString, 200);
  lista.FieldDefs().Add(QStringLiteral("Observacoes"), driver::TFieldType::ftMemo);
  lista.FieldDefs().Add(QStringLiteral("MensagemValidacao"), driver::TFieldType::ftString, 200);
  lista.CreateDataSet();
  for (const Regra& r : kLista) {
    lista.Append();
    lista.Fields(0)->SetAsInteger(r.cod);
    lista.Fields(1)->SetAsString(QString::fromUtf8(r.programa));
    lista.Fields(2)->SetAsString(QString::fromUtf8(r.nome));
    if (*r.observacao) lista.Fields(3)->SetAsString(QString::fromUtf8(r.observacao));
    lista.Fields(4)->SetAsString(QString::fromUtf8(r.mensagem));
    lista.Post();
  }
}

class Filtro : public testing::Test {
 protected:
  void SetUp() override {
    Preencher(lista_);
    filtro_.Carregar(lista_, kCampos);
  }
  // The codes of the records shown, in order.
  std::vector<int> Codigos() const {
    std::vector<int> codigos;
    for (int r : filtro_.Registros()) codigos.push_back(kLista[r].cod);
    return codigos;
  }

  dataset::TClientDataSet lista_;
  TFiltroConsulta filtro_;
};

struct CasoFiltro {
  const char* nome;
  const char* texto;
  std::vector<int> codigos;
};

class FiltroPorTexto : public Filtro, public testing::WithParamInterface<CasoFiltro> {};

TEST_P(FiltroPorTexto, MostraOsRegistrosQueContemOTexto) {
  filtro_.Filtrar(QString::fromUtf8(GetParam().texto));
  EXPECT_EQ(Codigos(), GetParam().codigos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FiltroPorTexto,
    testing::Values(CasoFiltro{"Vazio", "", {100, 2, 10, 7, 12}},
                    CasoFiltro{"SemAcentoAchaAcentuado", "acao", {100, 7}},
                    CasoFiltro{"AcentoAchaOMesmoTexto", "AÇÃO", {100, 7}},
                    CasoFiltro{"CedilhaETil", "pao de acucar", {10}},
                    CasoFiltro{"MaiusculasIgnoradas", "frmpedido", {100, 10}},
                    CasoFiltro{"AcentoDigitadoAchaSemAcento", "CLÍENTE", {100, 2}},
                    CasoFiltro{"CodigoComoTexto", "12", {7, 12}},
                    CasoFiltro{"CadaCampoConta", "migracao", {100}},
                    CasoFiltro{"QuebraDeLinhaComoEspaco", "linha 1 linha", {10}},
                    CasoFiltro{"NuncaAtravessaDoisCampos", "limitelinha", {}},
                    CasoFiltro{"NadaEncontrado", "zzz", {}},
                    CasoFiltro{"EspacosContam", " crédito", {100}}),
    [](const testing::TestParamInfo<CasoFiltro>& info) { return std::string(info.param.nome); });

TEST_F(Filtro, DigitarLetraALetraDaOMesmoQueFiltrarDeUmaVez) {
  // Typing narrows what is shown; erasing widens it again.
  const QString palavra = QStringLiteral("frmnota 12");
  QStringList passos;
  for (int i = 1; i <= palavra.size(); ++i) passos << palavra.left(i);
  for (int i = palavra.size() - 1; i >= 0; --i) passos << palavra.left(i);
  // Typed before what is there, and a text found twice in one record.
  passos << "ota" << "nota" << "frmnota" << "xnota" << "nota" << "linha" << "linha 2" << "a 1" << "nha 1" << "inh"
         << "";
  for (const QString& passo : passos) {
    SCOPED_TRACE(passo.toStdString());
    filtro_.Filtrar(passo);
    TFiltroConsulta deUmaVez;
    deUmaVez.Carregar(lista_, kCampos);
    deUmaVez.Filtrar(passo);
    EXPECT_EQ(filtro_.Registros(), deUmaVez.Registros());
  }
}

struct CasoOrdem {
  const char* nome;
  int coluna;
  bool crescente;
  std::vector<int> codigos;
};

class OrdemPorColuna : public Filtro, public testing::WithParamInterface<CasoOrdem> {};

TEST_P(OrdemPorColuna, OrdenaOsRegistros) {
  filtro_.Ordenar(GetParam().coluna, GetParam().crescente);
  EXPECT_EQ(Codigos(), GetParam().codigos);
  EXPECT_EQ(filtro_.Coluna(), GetParam().coluna);
  EXPECT_EQ(filtro_.Crescente(), GetParam().crescente);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, OrdemPorColuna,
    testing::Values(
        // As numbers: 2 before 10 before 100 (as text 10 and 100 would come before 2).
        CasoOrdem{"CodigoCrescente", 0, true, {2, 7, 10, 12, 100}},
        CasoOrdem{"CodigoDecrescente", 0, false, {100, 12, 10, 7, 2}},
        // Accents and letter case ignored: "Árvore" before "avião"; equal texts keep their order
        // ("frmPedido" 100 before "FRMPEDIDO" 10, both ways).
        CasoOrdem{"NomeCrescente", 2, true, {100, 12, 7, 2, 10}},
        CasoOrdem{"ProgramaCrescente", 1, true, {2, 7, 12, 100, 10}},
        CasoOrdem{"ProgramaDecrescente", 1, false, {100, 10, 7, 12, 2}},
        // An empty observation comes first.
        CasoOrdem{"ObservacaoCrescente", 3, true, {2, 12, 100, 10, 7}},
        CasoOrdem{"SemColunaVoltaAOrdemDoBanco", -1, true, {100, 2, 10, 7, 12}}),
    [](const testing::TestParamInfo<CasoOrdem>& info) { return std::string(info.param.nome); });

TEST_F(Filtro, OrdemEFiltroValemJuntos) {
  filtro_.Filtrar(QStringLiteral("frm"));
  filtro_.Ordenar(0, false);
  EXPECT_EQ(Codigos(), (std::vector<int>{100, 12, 10, 7, 2}));
  filtro_.Filtrar(QStringLiteral("nota"));
  EXPECT_EQ(Codigos(), (std::vector<int>{12, 7}));
  filtro_.Ordenar(0, true);
  EXPECT_EQ(Codigos(), (std::vector<int>{7, 12}));
  // A new list is shown whole, in the database's order.
  filtro_.Carregar(lista_, kCampos);
  EXPECT_EQ(Codigos(), (std::vector<int>{100, 2, 10, 7, 12}));
  EXPECT_EQ(filtro_.Coluna(), -1);
}

TEST_F(Filtro, UmaListaFechadaOuSemOsCamposNaoMostraNada) {
  // A list without one of the fields reads it as empty; a closed list has no records.
  filtro_.Carregar(lista_, {QStringLiteral("CodRegra"), QStringLiteral("Inexistente")});
  filtro_.Filtrar(QStringLiteral("frm"));
  EXPECT_TRUE(filtro_.Registros().empty());
  filtro_.Filtrar(QString());
  EXPECT_EQ(filtro_.Registros().size(), 5u);
  lista_.Close();
  filtro_.Carregar(lista_, kCampos);
  EXPECT_TRUE(filtro_.Registros().empty());
  filtro_.Ordenar(0, true);
  filtro_.Filtrar(QStringLiteral("a"));
  EXPECT_TRUE(filtro_.Registros().empty());
}

struct CasoTexto {
  const char* nome;
  const char* texto;
  const char* busca;
};

class TextoDobrado : public testing::TestWithParam<CasoTexto> {};

TEST_P(TextoDobrado, SemAcentoNemMaiuscula) {
  EXPECT_EQ(TextoDeBusca(QString::fromUtf8(GetParam().texto)), std::string(GetParam().busca));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TextoDobrado,
    testing::Values(CasoTexto{"Portugues", "Ação ÉÍÓÚ âêô àü ç", "acao eiou aeo au c"},
                    // A letter followed by a combining accent, as some tools write it.
                    CasoTexto{"AcentoCombinado", "a\xCC\x81gua", "agua"},
                    CasoTexto{"DuasDecomposicoes", "\xC7\x95", "u"},
                    CasoTexto{"Controles", "a\tb\r\nc", "a b  c"},
                    CasoTexto{"ForaDoLatim", "ΣΊΣΥΦΟΣ", "σισυφοσ"},
                    CasoTexto{"ForaDoPlanoBasico", "\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80x"}),
    [](const testing::TestParamInfo<CasoTexto>& info) { return std::string(info.param.nome); });

}  // namespace
