/*
 * Exercises the registry that numbers client datasets per connection slot and tracks which numbers
 * are in use. A dataset goes one of two ways: with no remote server in its slot, it gets a query
 * and provider created under the window and a fresh number; with a multi-tier slot and a server,
 * it takes a number from a pool that the server extends. The slots are global, so the fixture
 * starts the registry before each test and ends it afterwards. Tests set a slot's server and flag
 * before asking for a dataset, since those decide the way taken.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "dataaccess/UClassConexoes.h"
#include "dataaccess/UClassDataAccess.h"
#include "platform/dataset/Provider.h"

using namespace dataaccess;

namespace {

// An application server that hands out providers on request and counts the calls.
class FakeAppServer : public dataset::TCustomRemoteServer {
 public:
  int flushCalls = 0;
  bool fail = false;
  // A failing call throws before the counter moves, so flushCalls holds completed growths only.
  // The expected argument ties each growth to a request for 60 entries.
  QVariant Invoke(const QString& method, const QVariantList& args) override {
    if (fail) throw sysutils::EDatabaseError(QStringLiteral("servidor de aplicação indisponível"));
    EXPECT_EQ(method, QStringLiteral("IFlushQuery"));
    EXPECT_EQ(args, QVariantList{QVariant(60)});
    ++flushCalls;
    return {};
  }
  dataset::TCustomProvider* FindProvider(const QString&) override { return nullptr; }
};

class Registry : public testing::Test {
 protected:
  void SetUp() override { IniciaRegistroConexoes(); }
  void TearDown() override { EncerraRegistroConexoes(); }
  QWidget window;
};

}  // namespace

TEST_F(Registry, StartsWithNineEmptySlots) {
  EXPECT_EQ(ConexaoPadrao, 0);
  for (const TConexao& c : VetorConexoes) {
    EXPECT_EQ(c.ConexaoSQL, nullptr);
    EXPECT_EQ(c.ServidorRemoto, nullptr);
    ASSERT_TRUE(c.Queries);
    EXPECT_TRUE(c.Queries->empty());
    EXPECT_EQ(c.ContadorPool, 0);
    EXPECT_EQ(c.ContadorQueries, 0);
    EXPECT_EQ(c.QueriesAbertas, 0);
  }
  // Number 1 does not exist yet in an empty slot, and the lookup answers null for it.
  EXPECT_EQ(LocalizaQueryInfo(1, 0), nullptr);
}

TEST_F(Registry, LocalQueriesAreNumberedNamedAndNeverReused) {
  // Passing -1 selects the default slot, here 0, so both calls draw from one sequence: tags 1 and
  // 2, names ending in 0_1 and 0_2.
  auto* a = CriaClientDataSet(&window, -1);
  auto* b = CriaClientDataSet(&window, 0);
  EXPECT_EQ(a->Tag(), 1);
  EXPECT_EQ(a->ProviderName(), QStringLiteral("_dsp0_1"));
  EXPECT_EQ(b->Tag(), 2);
  EXPECT_EQ(b->ProviderName(), QStringLiteral("_dsp0_2"));
  EXPECT_EQ(a->parent(), &window);
  auto* query = window.findChild<TSQLQueryZorv*>(QStringLiteral("_sql0_1"));
  auto* provider = window.findChild<dataset::TDataSetProvider*>(QStringLiteral("_dsp0_1"));
  ASSERT_TRUE(query);
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->DataSet(), query);
  EXPECT_EQ(provider->Options(), 30724);
  EXPECT_EQ(provider->UpdateMode(), dataset::TUpdateMode::upWhereChanged);
  EXPECT_EQ(LocalizaQueryInfo(1, 0)->ClientDataSet, a);
  EXPECT_EQ(LocalizaQueryInfo(1, 0)->NomeClasseForm, QStringLiteral("QWidget"));
  EXPECT_EQ(VetorConexoes[0].QueriesAbertas, 2);

  LiberaClientDataSet(a, -1);
  EXPECT_FALSE(window.findChild<QObject*>(QStringLiteral("_sql0_1")));
  EXPECT_FALSE(window.findChild<QObject*>(QStringLiteral("_dsp0_1")));
  EXPECT_EQ(VetorConexoes[0].QueriesAbertas, 1);
  // The released entry stays in the list, cleared, and its number is not given out again: after 1
  // and 2 the next is 3, with three entries but two open.
  auto* c = CriaClientDataSet(&window, -1);
  EXPECT_EQ(c->Tag(), 3);
  ASSERT_EQ(VetorConexoes[0].Queries->size(), 3u);
  const TQueryInfo* first = LocalizaQueryInfo(1, 0);
  EXPECT_FALSE(first->EmUso);
  EXPECT_EQ(first->ClientDataSet, nullptr);
  EXPECT_TRUE(first->NomeClasseForm.isEmpty());
  LiberaClientDataSet(b, -1);
  LiberaClientDataSet(c, -1);
  EXPECT_EQ(VetorConexoes[0].QueriesAbertas, 0);
}

TEST_F(Registry, ReleasingWithoutATagDoesNothing) {
  // The dataset is on the stack with the window as parent, so a release that deleted it would
  // destroy it twice.
  dataset::TClientDataSet loose(&window);
  LiberaClientDataSet(&loose, -1);  // Tag 0: neither released nor destroyed
  EXPECT_EQ(loose.parent(), &window);
  LiberaClientDataSet(nullptr, -1);
}

TEST_F(Registry, PoolGrowsBySixtyAndReusesTheFrontmostFreeEntry) {
  FakeAppServer server;
  VetorConexoes[1].ServidorRemoto = &server;
  VetorConexoes[1].Parametros.FlagMultiCamada = true;
  // The first request finds the pool empty and grows it once; the other 59 are served without a
  // call. Request 61 causes the second growth, to 120 entries.
  for (int i = 1; i <= 60; ++i) EXPECT_EQ(ObtemQueryLivre(1), i);
  EXPECT_EQ(server.flushCalls, 1);
  EXPECT_EQ(ObtemQueryLivre(1), 61);
  EXPECT_EQ(server.flushCalls, 2);
  EXPECT_EQ(VetorConexoes[1].Queries->size(), 120u);
  LiberaQueryInfo(40, 1);
  LiberaQueryInfo(7, 1);
  // Entry 40 was freed first, yet 7 comes back first: position in the list decides, not order of
  // release.
  EXPECT_EQ(ObtemQueryLivre(1), 7);
  EXPECT_EQ(ObtemQueryLivre(1), 40);
}

TEST_F(Registry, PooledClientDataSetGetsItsNumberBack) {
  FakeAppServer server;
  VetorConexoes[0].ServidorRemoto = &server;
  VetorConexoes[0].Parametros.FlagMultiCamada = true;
  auto* a = CriaClientDataSet(&window, -1);
  EXPECT_EQ(a->Tag(), 1);
  // Pooled provider names carry only the number, without the slot index used for local ones.
  EXPECT_EQ(a->ProviderName(), QStringLiteral("_dsp1"));
  EXPECT_EQ(a->RemoteServer(), &server);
  EXPECT_FALSE(window.findChild<QObject*>(QStringLiteral("_sql0_1")));
  LiberaClientDataSet(a, -1);
  auto* b = CriaClientDataSet(&window, -1);
  EXPECT_EQ(b->Tag(), 1);
  LiberaClientDataSet(b, -1);
}

TEST_F(Registry, AServerFailureDuringGrowthAddsNothingAndReleasesTheLock) {
  FakeAppServer server;
  server.fail = true;
  VetorConexoes[2].ServidorRemoto = &server;
  // The server alone is enough here: ObtemQueryLivre asks it to grow the pool without the test
  // setting the multi-tier flag.
  EXPECT_THROW(ObtemQueryLivre(2), sysutils::EDatabaseError);
  EXPECT_TRUE(VetorConexoes[2].Queries->empty());
  server.fail = false;
  EXPECT_EQ(ObtemQueryLivre(2), 1);  // the lock was released
}

TEST_F(Registry, MultiTierSlotWithoutServerIsUsedDirectly) {
  VetorConexoes[0].Parametros.FlagMultiCamada = true;
  auto* a = CriaClientDataSet(&window, -1);
  // The slot index in the name shows the local way was taken despite the flag.
  EXPECT_EQ(a->ProviderName(), QStringLiteral("_dsp0_1"));
  EXPECT_TRUE(window.findChild<QObject*>(QStringLiteral("_sql0_1")));
  LiberaClientDataSet(a, -1);
}

TEST_F(Registry, ResetDiscardsEntriesAndFinalisedLookupsAnswerNone) {
  auto* a = CriaClientDataSet(&window, -1);
  FinalizaConexoes();
  InicializaConexoes();
  EXPECT_EQ(VetorConexoes[0].ContadorQueries, 0);
  EXPECT_EQ(LocalizaQueryInfo(1, 0), nullptr);
  // The reset drops the entries but not the dataset, which is deleted directly because its number
  // no longer leads to an entry.
  delete a;
  EncerraRegistroConexoes();
  EXPECT_EQ(LocalizaQueryInfo(1, 0), nullptr);
  // Started again so that TearDown has a running registry to end.
  IniciaRegistroConexoes();
}
