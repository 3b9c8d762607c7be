// The names of the command line's export pairs: what a file name cannot hold, and collisions that
// never overwrite a file of another rule.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/dataset/DBClient.h"
#include "rules/ArquivoRegra.h"

namespace {

struct Nome {
  const char* caso;
  const char* programa;
  const char* regra;
  const char* base;
};

void PrintTo(const Nome& n, std::ostream* os) { *os << n.caso; }

class BaseDoNome : public testing::TestWithParam<Nome> {};

TEST_P(BaseDoNome, ReplacesWhatAFileNameCannotHold) {
  EXPECT_EQ(rules::BaseDoNome(QString::fromUtf8(GetParam().programa), QString::fromUtf8(GetParam().regra)),
            QString::fromUtf8(GetParam().base));
}

INSTANTIATE_TEST_SUITE_P(
    Nomes, BaseDoNome,
    testing::Values(Nome{"Plain", "Vendas", "Limite de crédito", "Vendas_Limite de crédito"},
                    Nome{"Separators", "Ven/das", "a\\b:c", "Ven_das_a_b_c"},
                    Nome{"WindowsReserved", "P", "x<y>\"z\"|?*", "P_x_y__z____"},
                    Nome{"ControlCharacters", "P", "linha\nnova\tab", "P_linha_nova_ab"},
                    Nome{"TrailingDotAndBlank", "P", "fim. ", "P_fim__"}),
    [](const testing::TestParamInfo<Nome>& i) { return std::string(i.param.caso); });

void EscreverCabecalho(const QString& arquivo, const QString& programa, const QString& nome) {
  dataset::TClientDataSet cab;
  cab.FieldDefs().Add(QStringLiteral("Programa"), driver::TFieldType::ftString, 100);
  cab.FieldDefs().Add(QStringLiteral("NomeRegra"), driver::TFieldType::ftString, 200);
  cab.CreateDataSet();
  cab.Append();
  cab.FieldByName(QStringLiteral("Programa"))->SetAsString(programa);
  cab.FieldByName(QStringLiteral("NomeRegra"))->SetAsString(nome);
  cab.Post();
  cab.SaveToFile(arquivo);
}

TEST(EscolherBase, TakesTheNextNumberInsteadOfAnotherRulesFiles) {
  QTemporaryDir t;
  const QDir pasta(t.path());
  const QString base = pasta.filePath(QStringLiteral("P_a_b"));
  // Free: the name itself.
  EXPECT_EQ(rules::EscolherBase(pasta, QStringLiteral("P_a_b"), QStringLiteral("P"), QStringLiteral("a/b"), {}), base);
  // "a/b" and "a:b" share the name; the second rule takes "(2)", and a run again reuses each one's.
  EscreverCabecalho(base + rules::kSufixoCabecalho, QStringLiteral("P"), QStringLiteral("a/b"));
  EXPECT_EQ(rules::EscolherBase(pasta, QStringLiteral("P_a_b"), QStringLiteral("P"), QStringLiteral("a:b"), {}),
            base + QStringLiteral(" (2)"));
  EXPECT_EQ(rules::EscolherBase(pasta, QStringLiteral("P_a_b"), QStringLiteral("P"), QStringLiteral("a/b"), {}), base);
  // Taken earlier in this run: even the same rule (a repeated name in the database) moves on.
  EXPECT_EQ(rules::EscolherBase(pasta, QStringLiteral("P_a_b"), QStringLiteral("P"), QStringLiteral("a/b"), {base}),
            base + QStringLiteral(" (2)"));
  // A parameter file alone, or a header that is no packet, belongs to someone else.
  QFile solto(base + QStringLiteral(" (2)") + rules::kSufixoParametros);
  ASSERT_TRUE(solto.open(QIODevice::WriteOnly));
  solto.close();
  QFile estranho(base + QStringLiteral(" (3)") + rules::kSufixoCabecalho);
  ASSERT_TRUE(estranho.open(QIODevice::WriteOnly));
  estranho.write("[Regra]\n");
  estranho.close();
  EXPECT_EQ(rules::EscolherBase(pasta, QStringLiteral("P_a_b"), QStringLiteral("P"), QStringLiteral("a:b"), {}),
            base + QStringLiteral(" (4)"));
}

}  // namespace
