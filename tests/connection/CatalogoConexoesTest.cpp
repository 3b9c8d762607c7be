// The catalogue written by the connection windows: a new catalogue for the user alone, every table,
// column and value the windows do not show written back as it was, and a change refused when
// another writer got there first (the row changed or gone, the name taken meanwhile).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <signal.h>

#include <QRandomGenerator>
#include <QThread>
#include <cstring>

#include "StartupTestSupport.h"
#include "connection/UCatalogoConexoes.h"
#include "platform/catalog/AtomicFile.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/JetRewrite.h"

namespace {

using connection::GravarMudanca;
using connection::TConexaoCatalogo;
using connection::TMudancaConexao;
using connection::TResultadoGravacao;
using startuptest::Linha;

QString MdbExport(const QString& arquivo, const QString& tabela) {
  QProcess p;
  p.start(QStringLiteral("mdb-export"), {arquivo, tabela});
  p.waitForFinished(30000);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList Nomes(const QString& arquivo) {
  catalog::TADOQuery q;
  q.SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + arquivo);
  return connection::ListarNomesConexoes(q);
}

TConexaoCatalogo Conexao(const QString& nome, const QString& servidor = QStringLiteral("db.empresa")) {
  TConexaoCatalogo c;
  c.NomeConexao = nome;
  c.TipoServidor = 1;
  c.ServerName = servidor;
  c.DataBase = QStringLiteral("/dados/") + nome + QStringLiteral(".fdb");
  c.UserName = QStringLiteral("SYSDBA");
  return c;
}

class CatalogoConexoes : public startuptest::StartupTest {
 protected:
  // A catalogue beside the executable with Conexoes rows of `conexoes`, the columns an Access user
  // added to it (a memo, a yes/no, a date) and a table of its own.
  void EscreverCatalogoRico(const std::vector<TConexaoCatalogo>& conexoes) {
    catalog::TJetTableDef t = startuptest::TabelaConexoes({});
    t.columns.push_back({QStringLiteral("Observacao"), catalog::TJetColumnType::Memo});
    t.columns.push_back({QStringLiteral("Ativa"), catalog::TJetColumnType::YesNo});
    t.columns.push_back({QStringLiteral("CriadaEm"), catalog::TJetColumnType::Stored, 0, 8});
    const double quando = 45366.75;
    int i = 0;
    for (const TConexaoCatalogo& c : conexoes) {
      ++i;
      t.rows.push_back({c.NomeConexao, qint64(c.TipoServidor), c.ServerName, c.DataBase, c.UserName, c.Password,
                        qint64(c.SenhaCodificada ? 1 : 0), QStringLiteral("app%1").arg(i), qint64(i % 2), qint64(210 + i),
                        QStringLiteral("nota %1 ção").arg(i), qint64(i % 2),
                        QByteArray(reinterpret_cast<const char*>(&quando), 8)});
    }
    catalog::TJetTableDef outra{QStringLiteral("Parametros"),
                                {{QStringLiteral("Chave"), catalog::TJetColumnType::Text, 30},
                                 {QStringLiteral("Valor"), catalog::TJetColumnType::LongInteger}},
                                {{QStringLiteral("versao"), qint64(3)}, {QStringLiteral("vazio"), std::monostate{}}}};
    EscreverTabelas({t, outra});
  }

  TResultadoGravacao Gravar(const TMudancaConexao& m) { return GravarMudanca(ArquivoCatalogo(), ArquivoCatalogo(), m); }
};

TEST_F(CatalogoConexoes, ANewCatalogueGoesToTheUsersFolderForTheUserAloneAndIsReadByMdbExportAndTheChooser) {
  const QString novo = connection::CaminhoCatalogoNovo();
  EXPECT_EQ(novo, PastaConfiguracaoUsuario() + QStringLiteral("/Zorv2003.mdb"));
  ASSERT_FALSE(QFileInfo::exists(PastaConfiguracaoUsuario()));
  TConexaoCatalogo c = Conexao(QStringLiteral("Matriz d'Oeste"));
  c.Password = QStringLiteral("guardada");
  c.SenhaCodificada = true;
  EXPECT_EQ(GravarMudanca(novo, novo, {std::nullopt, c}), TResultadoGravacao::Gravada);
  EXPECT_EQ(GravarMudanca(novo, novo, {std::nullopt, Conexao(QStringLiteral("Filial"))}), TResultadoGravacao::Gravada);

  EXPECT_EQ(catalog::FileMode(PastaConfiguracaoUsuario()), 0700);
  EXPECT_EQ(catalog::FileMode(novo), 0600);
  EXPECT_EQ(MdbExport(novo, QStringLiteral("Conexoes")),
            QStringLiteral("NomeConexao,TipoServidor,ServerName,DataBase,UserName,Password,FlagSenhasCriptografadas,"
                           "ServidorAplicacao,FlagMultiCamada,Porta\n"
                           "\"Matriz d'Oeste\",1,\"db.empresa\",\"/dados/Matriz d'Oeste.fdb\",\"SYSDBA\",\"guardada\",1,,0,0\n"
                           "\"Filial\",1,\"db.empresa\",\"/dados/Filial.fdb\",\"SYSDBA\",,0,,0,0\n"));
  EXPECT_EQ(Nomes(novo), (QStringList{QStringLiteral("Filial"), QStringLiteral("Matriz d'Oeste")}));
  EXPECT_EQ(connection::LerConexao(novo, QStringLiteral("matriz d'oeste")), c);
}

TEST_F(CatalogoConexoes, ColumnsAndTablesTheWindowsDoNotShowAreWrittenBackAsTheyWere) {
  const TConexaoCatalogo a = Conexao(QStringLiteral("Alfa")), b = Conexao(QStringLiteral("Beta")),
                         g = Conexao(QStringLiteral("Gama"));
  EscreverCatalogoRico({a, b, g});
  const QString antes = MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes"));
  const QString parametros = MdbExport(ArquivoCatalogo(), QStringLiteral("Parametros"));
  QFile::setPermissions(ArquivoCatalogo(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther);

  TConexaoCatalogo b2 = b;
  b2.ServerName = QStringLiteral("outro.host/3051");
  ASSERT_EQ(Gravar({b, b2}), TResultadoGravacao::Gravada);
  QString esperado = antes;
  esperado.replace(QStringLiteral("\"Beta\",1,\"db.empresa\""), QStringLiteral("\"Beta\",1,\"outro.host/3051\""));
  EXPECT_EQ(MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")), esperado);
  EXPECT_EQ(MdbExport(ArquivoCatalogo(), QStringLiteral("Parametros")), parametros);
  EXPECT_EQ(catalog::FileMode(ArquivoCatalogo()), 0644);

  // A removed row takes only itself; a new one has NULL in the columns it does not know.
  ASSERT_EQ(Gravar({a, std::nullopt}), TResultadoGravacao::Gravada);
  ASSERT_EQ(Gravar({std::nullopt, Conexao(QStringLiteral("Delta"))}), TResultadoGravacao::Gravada);
  const QStringList linhas = MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")).split(QLatin1Char('\n'));
  EXPECT_EQ(linhas.mid(1, 2), esperado.split(QLatin1Char('\n')).mid(2, 2));
  EXPECT_EQ(linhas.value(3), QStringLiteral("\"Delta\",1,\"db.empresa\",\"/dados/Delta.fdb\",\"SYSDBA\",,0,,0,0,,0,"));
}

TEST_F(CatalogoConexoes, AStoredFormPasswordAddsTheFlagColumnAndLeavesTheOtherRowsPlain) {
  Linha velha = startuptest::LinhaEmbutida(QStringLiteral("Velha"), QStringLiteral("/v.fdb"));
  velha.password = QStringLiteral("simples");
  EscreverCatalogo({velha}, /*comFlagSenhas=*/false);
  TConexaoCatalogo nova = Conexao(QStringLiteral("Nova"));
  nova.Password = Cifrar(QStringLiteral("segredo"));
  nova.SenhaCodificada = true;
  ASSERT_EQ(Gravar({std::nullopt, nova}), TResultadoGravacao::Gravada);
  EXPECT_EQ(connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Nova")), nova);
  const std::optional<TConexaoCatalogo> lida = connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Velha"));
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->Password, QStringLiteral("simples"));
  EXPECT_FALSE(lida->SenhaCodificada);
  EXPECT_TRUE(MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")).contains(QStringLiteral("\"simples\",,")));
}

// What another writer did between the window's reading and its writing.
struct Concorrencia {
  const char* nome;
  // The other writer's change, given the row the window read.
  TMudancaConexao (*outro)(const TConexaoCatalogo& lida);
  // The window's change.
  TMudancaConexao (*nossa)(const TConexaoCatalogo& lida);
  TResultadoGravacao esperado;
};

TConexaoCatalogo ComServidor(TConexaoCatalogo c, const QString& servidor) {
  c.ServerName = servidor;
  return c;
}

TConexaoCatalogo ComNome(TConexaoCatalogo c, const QString& nome) {
  c.NomeConexao = nome;
  return c;
}

void PrintTo(const Concorrencia& c, std::ostream* os) { *os << c.nome; }

class Concurrent : public CatalogoConexoes, public testing::WithParamInterface<Concorrencia> {};

TEST_P(Concurrent, TheSecondWriterIsToldAndTheFirstWritersChangeStays) {
  const TConexaoCatalogo lida = Conexao(QStringLiteral("Matriz"));
  EscreverCatalogoRico({lida, Conexao(QStringLiteral("Filial"))});
  ASSERT_EQ(Gravar(GetParam().outro(lida)), TResultadoGravacao::Gravada);
  const QString depoisDoOutro = MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes"));
  EXPECT_EQ(Gravar(GetParam().nossa(lida)), GetParam().esperado);
  EXPECT_EQ(MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")), depoisDoOutro);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Concurrent,
    testing::Values(
        Concorrencia{"RowChangedMeanwhile",
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, ComServidor(l, QStringLiteral("a"))}; },
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, ComServidor(l, QStringLiteral("b"))}; },
                     TResultadoGravacao::AlteradaPorOutro},
        Concorrencia{"RowRemovedMeanwhile",
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, std::nullopt}; },
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, ComServidor(l, QStringLiteral("b"))}; },
                     TResultadoGravacao::AlteradaPorOutro},
        Concorrencia{"RemovingARowChangedMeanwhile",
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, ComServidor(l, QStringLiteral("a"))}; },
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, std::nullopt}; },
                     TResultadoGravacao::AlteradaPorOutro},
        Concorrencia{"NameTakenMeanwhile",
                     [](const TConexaoCatalogo& l) {
                       return TMudancaConexao{std::nullopt, ComNome(l, QStringLiteral("Nova"))};
                     },
                     [](const TConexaoCatalogo& l) {
                       return TMudancaConexao{std::nullopt, ComNome(l, QStringLiteral("NOVA"))};
                     },
                     TResultadoGravacao::NomeDuplicado},
        Concorrencia{"RenamedToANameTakenMeanwhile",
                     [](const TConexaoCatalogo& l) {
                       return TMudancaConexao{std::nullopt, ComNome(l, QStringLiteral("Nova"))};
                     },
                     [](const TConexaoCatalogo& l) { return TMudancaConexao{l, ComNome(l, QStringLiteral("nova"))}; },
                     TResultadoGravacao::NomeDuplicado}),
    [](const testing::TestParamInfo<Concorrencia>& info) { return std::string(info.param.nome); });

TEST_F(CatalogoConexoes, ARowKeepsANameTheCatalogueAlreadyHasTwice) {
  const TConexaoCatalogo primeira = Conexao(QStringLiteral("Matriz")), segunda = Conexao(QStringLiteral("Matriz"), QStringLiteral("outra"));
  EscreverCatalogoRico({primeira, segunda});
  EXPECT_EQ(Gravar({segunda, ComServidor(segunda, QStringLiteral("nova"))}), TResultadoGravacao::Gravada);
  EXPECT_EQ(Gravar({std::nullopt, Conexao(QStringLiteral("MATRIZ"))}), TResultadoGravacao::NomeDuplicado);
  const QStringList linhas = MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")).split(QLatin1Char('\n'));
  EXPECT_TRUE(linhas.value(1).startsWith(QStringLiteral("\"Matriz\",1,\"db.empresa\""))) << linhas.value(1).toStdString();
  EXPECT_TRUE(linhas.value(2).startsWith(QStringLiteral("\"Matriz\",1,\"nova\""))) << linhas.value(2).toStdString();
}

// A writer killed at any moment leaves the catalogue as it was before the write or as the write
// made it: never a file that cannot be read, a row lost, or a value of another column changed.
TEST_F(CatalogoConexoes, AWriterKilledDuringAWriteLeavesTheOldCatalogueOrTheNewOne) {
  // Many rows make each write long enough for a kill to land inside it.
  std::vector<TConexaoCatalogo> conexoes{Conexao(QStringLiteral("Contador 0"))};
  for (int i = 0; i < 2000; ++i) conexoes.push_back(Conexao(QStringLiteral("Fixa %1").arg(i)));
  EscreverCatalogoRico(conexoes);
  const QString observacoes = MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")).section(QLatin1Char('\n'), 2);
  QRandomGenerator aleatorio(20240315);
  long contador = 0;
  int duranteAEscrita = 0;
  for (int rodada = 0; rodada < 20; ++rodada) {
    QProcess escritor;
    escritor.start(QStringLiteral(CATALOGO_ESCRITOR), {ArquivoCatalogo(), QString::number(contador)});
    ASSERT_TRUE(escritor.waitForStarted(10000));
    // Past the start of the program (some tenths of a second), then anywhere in the writes that follow.
    QThread::msleep(250 + aleatorio.bounded(300));
    ::kill(static_cast<pid_t>(escritor.processId()), SIGKILL);
    escritor.waitForFinished(10000);
    // The last number whose catalogue was in place; the write after it may or may not have landed.
    const QStringList feitos = QString::fromLatin1(escritor.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const long ultimo = feitos.isEmpty() ? contador : feitos.last().toLong();
    ASSERT_TRUE(escritor.readAllStandardError().isEmpty());
    const std::optional<TConexaoCatalogo> depois = connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Contador %1").arg(ultimo));
    const std::optional<TConexaoCatalogo> seguinte =
        connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Contador %1").arg(ultimo + 1));
    ASSERT_TRUE(depois || seguinte) << "round " << rodada << ", last " << ultimo;
    if (seguinte) ++duranteAEscrita;
    contador = seguinte ? ultimo + 1 : ultimo;
    EXPECT_EQ(Nomes(ArquivoCatalogo()).size(), 2001);
    EXPECT_EQ(MdbExport(ArquivoCatalogo(), QStringLiteral("Conexoes")).section(QLatin1Char('\n'), 2), observacoes);
  }
  EXPECT_GT(contador, 20);
  std::printf("kills: 20, catalogue written: %ld times, a kill after a write's rename before its print: %d\n", contador,
              duranteAEscrita);
}

TEST_F(CatalogoConexoes, PortsGoIntoTheServerNameAsTheDriverTakesThem) {
  struct Caso {
    int tipo;
    const char *servidor, *porta, *serverName;
  } casos[] = {{1, "db.local", "3051", "db.local/3051"}, {1, "db.local", "", "db.local"},
               {0, "sql.local", "1433", "sql.local,1433"}, {0, "sql.local", "", "sql.local"},
               {7, "fb", "3050", "fb/3050"}};
  for (const Caso& c : casos) {
    const QString serverName =
        connection::JuntarServidorPorta(c.tipo, QString::fromUtf8(c.servidor), QString::fromUtf8(c.porta));
    EXPECT_EQ(serverName, QString::fromUtf8(c.serverName));
    QString servidor, porta;
    connection::SepararServidorPorta(c.tipo, serverName, &servidor, &porta);
    EXPECT_EQ(servidor, QString::fromUtf8(c.servidor));
    EXPECT_EQ(porta, QString::fromUtf8(c.porta));
  }
  // What is not a port stays in the server's name.
  QString servidor, porta;
  connection::SepararServidorPorta(1, QStringLiteral("host/servico"), &servidor, &porta);
  EXPECT_EQ(servidor, QStringLiteral("host/servico"));
  EXPECT_EQ(porta, QString());
  connection::SepararServidorPorta(1, QStringLiteral("sql,1433"), &servidor, &porta);
  EXPECT_EQ(servidor, QStringLiteral("sql,1433"));
}

}  // namespace
