// The connection bootstrap on real catalogue files and real Firebird: the embedded engine for
// everything a password does not matter to, the private loopback server where it does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "StartupTestSupport.h"
#include "connection/DMConexao.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/crash/Secrets.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Application.h"
#include "support/EmbeddedDatabase.h"
#include "support/PrivateFirebirdServer.h"
#include "support/ScriptedUi.h"

namespace {

using connection::TDMConexaoRegra;
using dataaccess::VetorConexoes;
using startuptest::CaixaErro;
using startuptest::Caixas;
using startuptest::CaixaSimples;
using startuptest::Linha;
using startuptest::LinhaEmbutida;

const QString kErroLer = QStringLiteral("Erro ao ler a Conexão!");
const QString kPrefixoDBExpress = QStringLiteral("Erro na conexão DBExpress: \r");

// Creates the data module for `nome` as the chooser does once the user confirmed.
TDMConexaoRegra* Inicializar(const QString& nome) {
  connection::NomeConexaoSelecionada = nome;
  delete connection::DMConexaoRegra;
  connection::DMConexaoRegra = new TDMConexaoRegra(qApp);
  return connection::DMConexaoRegra;
}

// The only rule-table row of `conexao`'s database, or an error text.
QString ProgramaDaBase(driver::TSQLConnection* conexao) {
  driver::TSQLQuery q;
  q.SetSQLConnection(conexao);
  q.SetSQL(QStringLiteral("Select Programa From RegraFormulario"));
  q.Open();
  return q.Eof() ? QStringLiteral("<vazia>") : q.AsString(0);
}

// A loopback port that nobody listens on: a connection to it is refused at once.
int PortaRecusada() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  if (fd >= 0) close(fd);
  EXPECT_TRUE(ok) << "no loopback port";
  return ntohs(addr.sin_port);
}

class Bootstrap : public startuptest::StartupTest {};

TEST_F(Bootstrap, WritesSlotZeroFromTheFirstRowWithTheNameAndKeepsTheConnectionOpen) {
  testsupport::EmbeddedDatabase db;
  db.Exec(QStringLiteral("Insert Into RegraFormulario(CodRegra, Programa) Values (1, 'base da filial')"));
  Linha outra = LinhaEmbutida(QStringLiteral("Outra"), QStringLiteral("/nao/existe.fdb"));
  Linha filial = LinhaEmbutida(QStringLiteral("Filial d'Oeste"), db.Path());
  filial.tipoServidor = qint64(2);
  filial.password = QStringLiteral(" guardada ");
  filial.flagSenhas = qint64(0);
  filial.servidorAplicacao = QStringLiteral("app01.local");
  filial.flagMultiCamada = qint64(2);
  filial.porta = qint64(40211);
  Linha repetida = filial;
  repetida.porta = qint64(1);
  EscreverCatalogo({outra, filial, repetida});
  MarcarRegistro();

  // The name as typed in another letter case: Jet finds the row, the slot keeps the stored name.
  TDMConexaoRegra* dm = Inicializar(QStringLiteral("FILIAL D'OESTE"));

  EXPECT_TRUE(dm->Conectado());
  EXPECT_EQ(Caixas(), QStringList());
  EXPECT_FALSE(ui::Application().Terminated());
  ASSERT_TRUE(dm->SQLConnection->Connected());
  EXPECT_EQ(ProgramaDaBase(dm->SQLConnection), QStringLiteral("base da filial"));
  EXPECT_EQ(dm->SQLConnection->OptionCalls(), (std::vector<std::pair<int, int>>{{102, 0}}));
  EXPECT_FALSE(dm->SQLConnection->LoginPrompt());
  EXPECT_EQ(dm->SQLConnection->DriverName(), QStringLiteral("Interbase"));
  EXPECT_TRUE(dm->SQLConnection->Params().contains(QStringLiteral("DataBase=:") + db.Path()));
  EXPECT_TRUE(dm->SQLConnection->Params().contains(QStringLiteral("Password=guardada")));

  const dataaccess::TConexao& slot = VetorConexoes[0];
  EXPECT_EQ(slot.ConexaoSQL, dm->SQLConnection);
  EXPECT_EQ(slot.ServidorRemoto, nullptr);
  EXPECT_EQ(slot.Parametros.NomeConexao, QStringLiteral("Filial d'Oeste"));
  EXPECT_EQ(slot.Parametros.TipoServidor, 2);
  EXPECT_EQ(slot.Parametros.ServerName, QString());
  EXPECT_EQ(slot.Parametros.ServidorAplicacao, QStringLiteral("app01.local"));
  EXPECT_EQ(slot.Parametros.DataBase, db.Path());
  EXPECT_EQ(slot.Parametros.UserName, QStringLiteral("SYSDBA"));
  EXPECT_EQ(slot.Parametros.Password, QStringLiteral(" guardada "));
  EXPECT_FALSE(slot.Parametros.FlagMultiCamada);
  EXPECT_EQ(slot.Parametros.Porta, 40211);

  // The registry was reset before slot 0 was written.
  EXPECT_EQ(dataaccess::ConexaoPadrao, 0);
  EXPECT_TRUE(slot.Queries && slot.Queries->empty());
  EXPECT_EQ(slot.ContadorQueries, 0);
  EXPECT_EQ(dataaccess::LocalizaQueryInfo(7, 5), nullptr);

  // The catalogue query stays on the chosen row.
  ASSERT_TRUE(dm->ADOQueryConexao->Active());
  EXPECT_EQ(dm->ADOQueryConexao->FieldByName(QStringLiteral("Porta"))->AsInteger(), 40211);
}

TEST_F(Bootstrap, OnlyFlagMultiCamadaOneIsTrueAndEveryServerTypeButZeroIsInterbase) {
  testsupport::EmbeddedDatabase db;
  struct Caso {
    const char* nome;
    catalog::TJetCell tipo;
    catalog::TJetCell multiCamada;
    bool esperado;
  } casos[] = {
      {"um", qint64(1), qint64(1), true},
      {"dois", qint64(7), qint64(2), false},
      {"zero", qint64(2), qint64(0), false},
      {"nulo", qint64(1), catalog::TJetCell(), false},
      {"menos um", qint64(-1), qint64(-1), false},
  };
  std::vector<Linha> linhas;
  for (const Caso& c : casos) {
    Linha l = LinhaEmbutida(QString::fromUtf8(c.nome), db.Path());
    l.tipoServidor = c.tipo;
    l.flagMultiCamada = c.multiCamada;
    linhas.push_back(l);
  }
  EscreverCatalogo(linhas);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDMConexaoRegra* dm = Inicializar(QString::fromUtf8(c.nome));
    ASSERT_TRUE(dm->Conectado()) << Caixas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(VetorConexoes[0].Parametros.FlagMultiCamada, c.esperado);
    EXPECT_EQ(VetorConexoes[0].Parametros.TipoServidor, std::get<qint64>(c.tipo));
    EXPECT_EQ(dm->SQLConnection->DriverName(), QStringLiteral("Interbase"));
  }
}

// Quotes in a name stay inside its literal: each name finds its own row and no other.
TEST_F(Bootstrap, NamesWithQuotesFindExactlyTheirOwnRow) {
  testsupport::EmbeddedDatabase db;
  const QStringList nomes = {QStringLiteral("Filial d'Oeste"), QStringLiteral("x' Or 'a' = 'a"), QStringLiteral("'"),
                             QStringLiteral("a''b"), QStringLiteral("fim'")};
  std::vector<Linha> linhas{LinhaEmbutida(QStringLiteral("Matriz"), db.Path())};
  for (int i = 0; i < nomes.size(); ++i) {
    linhas.push_back(LinhaEmbutida(nomes[i], db.Path()));
    linhas.back().porta = qint64(100 + i);
  }
  EscreverCatalogo(linhas);
  for (int i = 0; i < nomes.size(); ++i) {
    SCOPED_TRACE(nomes[i].toStdString());
    ASSERT_TRUE(Inicializar(nomes[i])->Conectado()) << Caixas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(VetorConexoes[0].Parametros.NomeConexao, nomes[i]);
    EXPECT_EQ(VetorConexoes[0].Parametros.Porta, 100 + i);
    EXPECT_EQ(connection::DMConexaoRegra->ADOQueryConexao->RecordCount(), 1);
  }
}

TEST_F(Bootstrap, NoRowForTheNameShowsOneMessageAndEndsWithoutTouchingTheRegistry) {
  EscreverCatalogo({LinhaEmbutida(QStringLiteral("Matriz"), QStringLiteral("/nao/existe.fdb"))});
  for (const QString& nome : {QStringLiteral("Filial"), QString()}) {
    SCOPED_TRACE(nome.toStdString());
    testsupport::ScriptedUi().Reset();
    ui::Application().ResetTerminated();
    MarcarRegistro();
    TDMConexaoRegra* dm = Inicializar(nome);
    EXPECT_FALSE(dm->Conectado());
    EXPECT_EQ(Caixas(), QStringList{CaixaSimples(kErroLer)});
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_TRUE(RegistroIntocado());
    // No connection was set up or tried.
    EXPECT_TRUE(dm->SQLConnection->Params().isEmpty());
    EXPECT_TRUE(dm->SQLConnection->OptionCalls().empty());
  }
}

TEST_F(Bootstrap, AFailedConnectionTestShowsTheDriverErrorThenTheReadErrorAndEnds) {
  const QString sumida = QDir(PastaExecutavel()).filePath(QStringLiteral("sumida.fdb"));
  Linha embutida = LinhaEmbutida(QStringLiteral("Sumida"), sumida);
  embutida.password = QStringLiteral("Segredo-Embutido");
  Linha sqlServer;
  sqlServer.nome = QStringLiteral("SQL Server");
  sqlServer.tipoServidor = qint64(0);
  sqlServer.serverName = QStringLiteral("127.0.0.1,%1").arg(PortaRecusada());
  sqlServer.dataBase = QStringLiteral("Empresa");
  sqlServer.userName = QStringLiteral("sa");
  sqlServer.password = QStringLiteral("Segredo-SqlServer");
  struct Caso {
    Linha linha;
    QString citado;  // what the driver's message names
    QString linhaBase;
  } casos[] = {
      {embutida, sumida, QStringLiteral("DataBase=:") + sumida},
      {sqlServer, QStringLiteral("Unable to connect"), QStringLiteral("HostName=") + sqlServer.serverName},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linha.nome.toStdString());
    testsupport::ScriptedUi().Reset();
    ui::Application().ResetTerminated();
    EscreverCatalogo({c.linha});
    MarcarRegistro();

    TDMConexaoRegra* dm = Inicializar(c.linha.nome);

    EXPECT_FALSE(dm->Conectado());
    const QStringList caixas = Caixas();
    ASSERT_EQ(caixas.size(), 2) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(caixas[0].startsWith(CaixaErro(kPrefixoDBExpress))) << caixas[0].toStdString();
    EXPECT_TRUE(caixas[0].contains(c.citado)) << caixas[0].toStdString();
    EXPECT_FALSE(caixas[0].contains(c.linha.password)) << caixas[0].toStdString();
    EXPECT_EQ(caixas[1], CaixaSimples(kErroLer));
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_TRUE(RegistroIntocado());
    EXPECT_FALSE(dm->SQLConnection->Connected());
    EXPECT_TRUE(dm->SQLConnection->OptionCalls().empty());
    // The settings of the attempt stay in place.
    EXPECT_TRUE(dm->SQLConnection->Params().contains(c.linhaBase));
  }
}

TEST_F(Bootstrap, TheCatalogueIsTheOneInTheExecutablesFolderWhateverTheCurrentFolder) {
  testsupport::EmbeddedDatabase db;
  EscreverCatalogo({LinhaEmbutida(QStringLiteral("DaPastaDoPrograma"), db.Path())});
  QTemporaryDir atual;
  ASSERT_TRUE(atual.isValid());
  catalog::TJetTableDef isca = startuptest::TabelaConexoes({LinhaEmbutida(QStringLiteral("DaPastaAtual"), db.Path())});
  QFile f(atual.filePath(QStringLiteral("Zorv2003.mdb")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(catalog::BuildJetDatabase({isca}));
  f.close();
  ASSERT_TRUE(QDir::setCurrent(atual.path()));

  EXPECT_EQ(connection::CaminhoCatalogo(), ArquivoCatalogo());
  EXPECT_TRUE(Inicializar(QStringLiteral("DaPastaDoPrograma"))->Conectado());
  EXPECT_FALSE(Inicializar(QStringLiteral("DaPastaAtual"))->Conectado());
  EXPECT_EQ(Caixas(), QStringList{CaixaSimples(kErroLer)});
}

// An installed program has no catalogue beside it: the one in the user's configuration folder
// connects, whatever the current folder.
TEST_F(Bootstrap, ACatalogueInTheUsersConfigurationFolderConnects) {
  testsupport::EmbeddedDatabase db;
  db.Exec(QStringLiteral("Insert Into RegraFormulario(CodRegra, Programa) Values (1, 'do usuario')"));
  EscreverCatalogoEm(PastaConfiguracaoUsuario(), {LinhaEmbutida(QStringLiteral("DoUsuario"), db.Path())});

  EXPECT_EQ(connection::CaminhoCatalogo(), PastaConfiguracaoUsuario() + QStringLiteral("/Zorv2003.mdb"));
  TDMConexaoRegra* dm = Inicializar(QStringLiteral("DoUsuario"));
  ASSERT_TRUE(dm->Conectado());
  EXPECT_EQ(ProgramaDaBase(dm->SQLConnection), QStringLiteral("do usuario"));
  EXPECT_EQ(VetorConexoes[0].Parametros.NomeConexao, QStringLiteral("DoUsuario"));
  EXPECT_EQ(Caixas(), QStringList());
}

// A catalogue that cannot be read: start-up lets the error through, shows nothing of
// its own, and slot 0 is never half written, also when the error comes after the connection test.
TEST_F(Bootstrap, ACatalogueReadErrorPassesThroughAndNeverLeavesAHalfFilledSlot) {
  testsupport::EmbeddedDatabase db;
  auto comColuna = [&](const char* coluna,
                       const std::function<void(catalog::TJetColumnDef&, catalog::TJetCell&)>& muda) {
    catalog::TJetTableDef t = startuptest::TabelaConexoes({LinhaEmbutida(QStringLiteral("Matriz"), db.Path())});
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].name == QString::fromLatin1(coluna)) muda(t.columns[i], t.rows[0][i]);
    return t;
  };
  auto semColuna = [&](const char* coluna) {
    catalog::TJetTableDef t = startuptest::TabelaConexoes({LinhaEmbutida(QStringLiteral("Matriz"), db.Path())});
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].name == QString::fromLatin1(coluna)) {
        t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(i));
        t.rows[0].erase(t.rows[0].begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    return t;
  };
  auto comTexto = [&](const char* coluna, const char* texto) {
    return comColuna(coluna, [texto](catalog::TJetColumnDef& c, catalog::TJetCell& v) {
      c.type = catalog::TJetColumnType::Text;
      c.length = 50;
      v = QString::fromUtf8(texto);
    });
  };
  catalog::TJetTableDef outraTabela = startuptest::TabelaConexoes({LinhaEmbutida(QStringLiteral("Matriz"), db.Path())});
  outraTabela.name = QStringLiteral("Ligacoes");

  struct Caso {
    const char* descricao;
    QByteArray arquivo;
    const char* citado;  // what the message must name besides the file
  } casos[] = {
      {"not a Jet file", QByteArray("NomeConexao;TipoServidor\nMatriz;1\n").repeated(200), ""},
      {"no table Conexoes", catalog::BuildJetDatabase({outraTabela}), "Conexoes"},
      {"no column Password", catalog::BuildJetDatabase({semColuna("Password")}), "Password"},
      {"no column Porta", catalog::BuildJetDatabase({semColuna("Porta")}), "Porta"},
      {"text in TipoServidor", catalog::BuildJetDatabase({comTexto("TipoServidor", "um")}), "TipoServidor"},
      {"text in FlagSenhasCriptografadas", catalog::BuildJetDatabase({comTexto("FlagSenhasCriptografadas", "sim")}),
       "FlagSenhasCriptografadas"},
      {"text in FlagMultiCamada", catalog::BuildJetDatabase({comTexto("FlagMultiCamada", "1a")}), "FlagMultiCamada"},
      {"text in Porta", catalog::BuildJetDatabase({comTexto("Porta", "80a")}), "80a"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao);
    testsupport::ScriptedUi().Reset();
    EscreverBytes(c.arquivo);
    MarcarRegistro();
    const dataaccess::TParametrosConexao antes = VetorConexoes[0].Parametros;
    QString mensagem;
    try {
      Inicializar(QStringLiteral("Matriz"));
      ADD_FAILURE() << "no error";
    } catch (const sysutils::Exception& e) {
      mensagem = e.Message();
    }
    EXPECT_TRUE(mensagem.contains(ArquivoCatalogo())) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QString::fromUtf8(c.citado))) << mensagem.toStdString();
    EXPECT_EQ(connection::DMConexaoRegra, nullptr);
    EXPECT_EQ(Caixas(), QStringList());
    EXPECT_FALSE(ui::Application().Terminated());
    const dataaccess::TConexao& slot = VetorConexoes[0];
    EXPECT_EQ(slot.ConexaoSQL, nullptr);
    EXPECT_EQ(slot.Parametros.NomeConexao, antes.NomeConexao);
    EXPECT_EQ(slot.Parametros.DataBase, antes.DataBase);
    EXPECT_EQ(slot.Parametros.Porta, antes.Porta);
  }
}

// Passwords on a server that checks them: what the driver received is seen in whether it let us in.
class BootstrapPassword : public startuptest::StartupTest {
 protected:
  static void SetUpTestSuite() {
    servidor_ = std::make_unique<testsupport::PrivateFirebirdServer>();
    servidor_->Start();
    base_ = servidor_->CreateDatabase(QStringLiteral("senhas.fdb"));
  }
  static void TearDownTestSuite() { servidor_.reset(); }

  static Linha LinhaServidor(const QString& nome) {
    Linha l;
    l.nome = nome;
    l.serverName = servidor_->ServerName();
    l.dataBase = base_;
    l.userName = servidor_->User();
    return l;
  }

  static std::unique_ptr<testsupport::PrivateFirebirdServer> servidor_;
  static QString base_;
};

std::unique_ptr<testsupport::PrivateFirebirdServer> BootstrapPassword::servidor_;
QString BootstrapPassword::base_;

TEST_F(BootstrapPassword, TheServerGetsTheDecodedPasswordWhileSlotZeroKeepsTheStoredForm) {
  const QString senha = servidor_->Password();
  const QString guardada = Cifrar(senha);
  ASSERT_NE(guardada, senha);
  struct Caso {
    const char* descricao;
    bool comColuna;
    catalog::TJetCell flag;
    QString password;
    bool conecta;
  } casos[] = {
      {"flag 1, stored form", true, qint64(1), guardada, true},
      {"flag 1, stored form of another password", true, qint64(1), Cifrar(QStringLiteral("outra")), false},
      {"flag 0, plain", true, qint64(0), senha, true},
      {"flag 0, stored form is used as it stands", true, qint64(0), guardada, false},
      {"flag NULL, plain", true, catalog::TJetCell(), senha, true},
      {"flag NULL, stored form is used as it stands", true, catalog::TJetCell(), guardada, false},
      {"flag 2, plain", true, qint64(2), senha, true},
      {"no flag column, plain", false, catalog::TJetCell(), senha, true},
      {"no flag column, stored form is used as it stands", false, catalog::TJetCell(), guardada, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao);
    testsupport::ScriptedUi().Reset();
    ui::Application().ResetTerminated();
    MarcarRegistro();
    Linha l = LinhaServidor(QStringLiteral("Servidor"));
    l.flagSenhas = c.flag;
    l.password = c.password;
    EscreverCatalogo({l}, c.comColuna);

    TDMConexaoRegra* dm = Inicializar(QStringLiteral("Servidor"));

    EXPECT_EQ(dm->Conectado(), c.conecta);
    EXPECT_EQ(ui::Application().Terminated(), !c.conecta);
    if (c.conecta) {
      EXPECT_EQ(Caixas(), QStringList());
      EXPECT_EQ(VetorConexoes[0].Parametros.Password, c.password);
      EXPECT_EQ(VetorConexoes[0].ConexaoSQL, dm->SQLConnection);
    } else {
      const QStringList caixas = Caixas();
      ASSERT_EQ(caixas.size(), 2);
      EXPECT_TRUE(caixas[0].startsWith(CaixaErro(kPrefixoDBExpress))) << caixas[0].toStdString();
      EXPECT_EQ(caixas[1], CaixaSimples(kErroLer));
      EXPECT_TRUE(RegistroIntocado());
    }
  }
}

TEST_F(BootstrapPassword, AStoredPasswordThatCannotBeDecodedIsTriedEmptyWithoutAWordOfItsOwn) {
  for (const QString& guardada : {QStringLiteral("não é base64!"), QStringLiteral("AA==")}) {
    SCOPED_TRACE(guardada.toStdString());
    testsupport::ScriptedUi().Reset();
    Linha l = LinhaServidor(QStringLiteral("Servidor"));
    l.flagSenhas = qint64(1);
    l.password = guardada;
    EscreverCatalogo({l});

    TDMConexaoRegra* dm = Inicializar(QStringLiteral("Servidor"));

    EXPECT_FALSE(dm->Conectado());
    EXPECT_FALSE(dm->SQLConnection->Params().join(QLatin1Char('|')).contains(QStringLiteral("Password=")));
    const QStringList caixas = Caixas();
    ASSERT_EQ(caixas.size(), 2);
    EXPECT_TRUE(caixas[0].startsWith(CaixaErro(kPrefixoDBExpress))) << caixas[0].toStdString();
    EXPECT_EQ(caixas[1], CaixaSimples(kErroLer));
  }
}

TEST_F(BootstrapPassword, BothFormsOfThePasswordAreKeptOutOfCrashReports) {
  const QString senha = servidor_->Password();
  const QString guardada = Cifrar(senha);
  Linha l = LinhaServidor(QStringLiteral("Servidor"));
  l.flagSenhas = qint64(1);
  l.password = guardada;
  EscreverCatalogo({l});
  ASSERT_TRUE(Inicializar(QStringLiteral("Servidor"))->Conectado());
  const QString mascara = QString::fromLatin1(crash::kSecretMask);
  EXPECT_EQ(crash::ScrubText(QStringLiteral("a ") + senha + QStringLiteral(" b")),
            QStringLiteral("a ") + mascara + QStringLiteral(" b"));
  EXPECT_EQ(crash::ScrubText(QStringLiteral("a ") + guardada + QStringLiteral(" b")),
            QStringLiteral("a ") + mascara + QStringLiteral(" b"));
}

}  // namespace
