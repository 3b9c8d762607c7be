// The real program, end to end: zorv-regras copied into a folder of its own with a catalogue and a
// fresh embedded database, started under a private Xvfb and driven with keys (xdotool) from the
// connection chooser to a saved rule; the rows are checked after the program has ended.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "support/EditorStartup.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateXServer.h"
#include "support/RelayedEditor.h"
#include "support/TcpRelay.h"

namespace {

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    x_ = std::make_unique<testsupport::PrivateXServer>();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), x_->Display());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
  void TearDown() override {
    if (HasFailure()) {
      // What the screen showed, for the person reading the failure.
      const QString shot = QDir::tempPath() + QStringLiteral("/zorv-e2e-%1.png").arg(QCoreApplication::applicationPid());
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), x_->Display(), QStringLiteral("-window"),
                                                   QStringLiteral("root"), shot});
      ADD_FAILURE() << "screen: " << shot.toStdString() << "; program output: "
                    << program_.readAllStandardError().toStdString();
    }
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(5000);
    }
    x_.reset();
  }

  // Runs xdotool on the private display; answers its standard output.
  QString Xdotool(const QStringList& args, bool mustSucceed = true) {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(15000);
    if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
      ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  // Waits for a visible window with exactly this title and gives it the keyboard focus.
  QString Focar(const QString& titulo) {
    QElapsedTimer timer;
    timer.start();
    QString id;
    while (timer.elapsed() < 30000) {
      id = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + titulo + QStringLiteral("$")},
                   false)
               .section(QLatin1Char('\n'), 0, 0);
      if (!id.isEmpty()) break;
      if (program_.state() == QProcess::NotRunning) break;
      QThread::msleep(100);
    }
    if (id.isEmpty()) {
      ADD_FAILURE() << "no window " << titulo.toStdString() << "; program output: "
                    << program_.readAllStandardError().toStdString();
      return id;
    }
    // No window manager runs: the focus is given directly, and the keys wait until it is there.
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    timer.restart();
    while (Xdotool({QStringLiteral("getwindowfocus")}, false) != id && timer.elapsed() < 5000) QThread::msleep(50);
    QThread::msleep(300);
    return id;
  }
  void Teclas(const QStringList& keys) {
    Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
    QThread::msleep(150);
  }
  void Digitar(const QString& text) {
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QThread::msleep(150);
  }

  // Starts the program from a copy in `pasta`. The program looks for its catalogue beside its
  // executable (a symbolic link would resolve to the build folder), and the current folder is
  // another one.
  void Iniciar(const QString& pasta) {
    const QString exe = pasta + QStringLiteral("/zorv-regras");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORV_REGRAS_EXE), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    program_.setProcessEnvironment(env_);
    program_.setWorkingDirectory(QDir::tempPath());
    program_.start(exe, {});
    ASSERT_TRUE(program_.waitForStarted(10000));
  }

  // Whether the editor's window is visible now.
  bool EditorVisivel() {
    return !Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^Cadastro Regras de Formulários$")},
                    false)
                .isEmpty();
  }

  std::unique_ptr<testsupport::PrivateXServer> x_;
  QProcessEnvironment env_;
  QProcess program_;
};

TEST_F(EndToEnd, DoEscolhedorDeConexaoAteARegraGravada) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  testsupport::EmbeddedDatabase db;
  testsupport::WriteCatalogue(pasta.path(), QStringLiteral("Ponta a ponta"), db.Path());
  // The embedded engine opens a database in one process at a time.
  db.Connection().Close();
  Iniciar(pasta.path());

  Focar(QStringLiteral("Configurar Conexão"));
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});  // Enter moves to "&Confirmar", Enter presses it

  Focar(QStringLiteral("Cadastro Regras de Formulários"));
  Teclas({QStringLiteral("alt+n")});
  Digitar(QStringLiteral("ProgramaE2E"));
  Teclas({QStringLiteral("Return")});
  Digitar(QStringLiteral("Regra de ponta a ponta"));
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});  // through the remarks, left empty
  // Plain letters only: xdotool types other characters by remapping a key for a moment, and the
  // program sometimes reads the key after the mapping is gone. Accents are covered by the editor's
  // tests with Qt key events.
  Digitar(QStringLiteral("Cliente bloqueado para venda"));
  Teclas({QStringLiteral("Return")});
  Digitar(QStringLiteral("Select 1 From Cliente Where CodCliente = :CodCliente"));
  Teclas({QStringLiteral("Return"), QStringLiteral("space")});  // "Antes Gravar"
  // On through the other boxes and the fixed-field list to the parameter name.
  QStringList enter;
  for (int i = 0; i < 9; ++i) enter << QStringLiteral("Return");
  Teclas(enter);
  Digitar(QStringLiteral("CodCliente"));
  Teclas({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Tab")});
  Digitar(QStringLiteral("EdtCodCliente"));
  Teclas({QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Tab"), QStringLiteral("Return")});
  Teclas({QStringLiteral("alt+g")});

  Focar(QStringLiteral("Confirmação"));
  Teclas({QStringLiteral("Return")});
  Focar(QStringLiteral("Cadastro Regras de Formulários"));
  Teclas({QStringLiteral("alt+f")});

  ASSERT_TRUE(program_.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();

  db.Connection().Open();
  EXPECT_EQ(testsupport::Rows(db.Connection(),
                              QStringLiteral("Select CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, "
                                             "MensagemValidacao, AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, "
                                             "DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao "
                                             "From RegraFormulario")),
            QStringList{QStringLiteral("1|ProgramaE2E|Regra de ponta a ponta||Select 1 From Cliente Where CodCliente = "
                                       ":CodCliente|Cliente bloqueado para venda|0|0|0||1|0|2")});
  EXPECT_EQ(testsupport::Rows(db.Connection(), QStringLiteral("Select CodRegra, NomeParametro, DadosParametro, "
                                                              "StatusTransacao From RegraFormularioParametro")),
            QStringList{QStringLiteral(
                "1|CodCliente|TipoParametro=2#NomeObjeto=EdtCodCliente#FlagRetornaValor=Sim#ValorFixo=#|1")});
}

// Start-up that does not end connected ends the program without showing the editor: a missing
// catalogue (its error box, then the offer to make a connection, declined), leaving the chooser, and a connection that fails its test (the
// driver's error, then "Erro ao ler a Conexão!").
TEST_F(EndToEnd, InicioSemConexaoTerminaSemMostrarOEditor) {
  struct Passo {
    const char* janela;
    QStringList teclas;
  };
  struct Caso {
    const char* nome;
    enum { SemCatalogo, Catalogo, BancoInexistente } catalogo;
    std::vector<Passo> passos;
  } casos[] = {
      {"no catalogue, no connection made now",
       Caso::SemCatalogo,
       {{"Erro", {QStringLiteral("Return")}}, {"Confirmação", {QStringLiteral("Escape")}}}},
      {"leaving the chooser", Caso::Catalogo, {{"Configurar Conexão", {QStringLiteral("alt+s")}}}},
      {"the connection test fails",
       Caso::BancoInexistente,
       {{"Configurar Conexão", {QStringLiteral("Return"), QStringLiteral("Return")}},
        {"Erro", {QStringLiteral("Return")}},
        {"zorv-regras", {QStringLiteral("Return")}}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QTemporaryDir pasta;
    testsupport::EmbeddedDatabase db;
    if (c.catalogo != Caso::SemCatalogo)
      testsupport::WriteCatalogue(pasta.path(), QStringLiteral("Ponta a ponta"),
                                  c.catalogo == Caso::Catalogo ? db.Path() : pasta.filePath(QStringLiteral("nenhum.fdb")));
    db.Connection().Close();
    Iniciar(pasta.path());
    for (const Passo& p : c.passos) {
      ASSERT_FALSE(Focar(QString::fromUtf8(p.janela)).isEmpty());
      EXPECT_FALSE(EditorVisivel());
      Teclas(p.teclas);
    }
    QElapsedTimer timer;
    timer.start();
    while (!program_.waitForFinished(50)) {
      ASSERT_FALSE(EditorVisivel());
      ASSERT_LT(timer.elapsed(), 30000) << "the program did not end";
    }
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
    // Nothing was written.
    db.Connection().Open();
    EXPECT_EQ(testsupport::Rows(db.Connection(), QStringLiteral("select count(*) from RegraFormulario")), QStringList{"0"});
  }
}

// The save over a link that breaks inside its transaction: the program reaches a private server
// through the relay, which cuts the link as the rule's insert goes out. The database-error dialog
// comes up; once the link is back, Enter retries and the whole save runs again: the rule is stored
// once, with its parameter.
TEST_F(EndToEnd, CorteDentroDaGravacaoMostraODialogoEEnterGravaUmaVez) {
  testsupport::PrivateFirebirdServer server;
  const QString banco = server.CreateDatabase(QStringLiteral("regras.fdb"));
  testsupport::TcpRelay relay(server.Port());
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  testsupport::WriteCatalogue(pasta.path(), QStringLiteral("Servidor"), server.ServerName(relay.Port()), banco,
                                    server.User(), server.Password());
  Iniciar(pasta.path());

  Focar(QStringLiteral("Configurar Conexão"));
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});
  Focar(QStringLiteral("Cadastro Regras de Formulários"));
  Teclas({QStringLiteral("alt+n")});
  Digitar(QStringLiteral("ProgramaCorte"));
  Teclas({QStringLiteral("Return")});
  Digitar(QStringLiteral("Regra cortada"));
  // On to the parameter name: remarks, message, command, the seven boxes and the fixed-field list.
  QStringList enter;
  for (int i = 0; i < 13; ++i) enter << QStringLiteral("Return");
  Teclas(enter);
  Digitar(QStringLiteral("CodCliente"));
  Teclas({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("Return")});

  relay.CutAtClientWrite(1, testsupport::TcpRelay::CutPoint::BeforeRequest, "Insert Into RegraFormulario(");
  Teclas({QStringLiteral("alt+g")});
  ASSERT_FALSE(Focar(QStringLiteral("Erro ao acessar o Banco de Dados")).isEmpty());
  EXPECT_TRUE(relay.ArmedCutFell());
  relay.Restore();
  Teclas({QStringLiteral("Return")});

  Focar(QStringLiteral("Confirmação"));
  Teclas({QStringLiteral("Return")});
  Focar(QStringLiteral("Cadastro Regras de Formulários"));
  Teclas({QStringLiteral("alt+f")});
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();

  driver::TSQLConnection check;
  testsupport::ConfigureInterbase(check, server.ServerName(), banco, server.User(), server.Password());
  check.Open();
  EXPECT_EQ(testsupport::Rows(check, QStringLiteral("Select CodRegra, Programa, NomeRegra From RegraFormulario")),
            QStringList{QStringLiteral("1|ProgramaCorte|Regra cortada")});
  EXPECT_EQ(testsupport::Rows(check, QStringLiteral("Select CodRegra, NomeParametro, DadosParametro "
                                                    "From RegraFormularioParametro")),
            QStringList{QStringLiteral("1|CodCliente|TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")});
}

// The first run of an installed program: no catalogue anywhere. The missing catalogue is told, the
// offer of a connection is taken, the connection form is filled with keys for a server that checks
// its password (ticked, the password goes to the desktop keyring), and the chooser then leads to the
// editor. The next start finds the password in the keyring and connects with it.
TEST_F(EndToEnd, PrimeiraExecucaoAteOEditorComASenhaNoChaveiro) {
  testsupport::PrivateKeyring keyring;
  testsupport::PrivateFirebirdServer server;
  const QString banco = server.CreateDatabase(QStringLiteral("primeira.fdb"));
  QTemporaryDir pasta, config;
  ASSERT_TRUE(pasta.isValid() && config.isValid());
  const QString display = env_.value(QStringLiteral("DISPLAY"));
  env_ = keyring.Environment();
  env_.insert(QStringLiteral("DISPLAY"), display);
  env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env_.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  Iniciar(pasta.path());

  ASSERT_FALSE(Focar(QStringLiteral("Erro")).isEmpty());
  Teclas({QStringLiteral("Return")});
  ASSERT_FALSE(Focar(QStringLiteral("Confirmação")).isEmpty());
  Teclas({QStringLiteral("Return")});  // Yes
  ASSERT_FALSE(Focar(QStringLiteral("Conexão")).isEmpty());
  Digitar(QStringLiteral("Primeira"));
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});  // on past the server type
  Digitar(server.Host());
  Teclas({QStringLiteral("Return")});
  Digitar(QString::number(server.Port()));
  Teclas({QStringLiteral("Return")});
  Digitar(banco);
  // Past the "…" button (Enter would press it) to the user, SYSDBA already, and the password.
  Teclas({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
  Digitar(server.Password());
  Teclas({QStringLiteral("alt+g")});

  ASSERT_FALSE(Focar(QStringLiteral("Configurar Conexão")).isEmpty());
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});
  ASSERT_FALSE(Focar(QStringLiteral("Cadastro Regras de Formulários")).isEmpty());
  Teclas({QStringLiteral("alt+f")});
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();

  const QString catalogo = config.filePath(QStringLiteral("zorv-regras/Zorv2003.mdb"));
  ASSERT_TRUE(QFile::exists(catalogo));
  EXPECT_EQ(QFile::permissions(catalogo) & 0x0077, 0);
  int rc = -1;
  EXPECT_EQ(keyring.Lookup({QStringLiteral("aplicacao"), QStringLiteral("zorv-regras"), QStringLiteral("conexao"),
                            QStringLiteral("Primeira"), QStringLiteral("servidor"), server.ServerName(),
                            QStringLiteral("banco"), banco, QStringLiteral("usuario"), server.User()},
                           &rc),
            server.Password())
      << keyring.ListAll().toStdString();
  QFile arquivo(catalogo);
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  const QByteArray bytes = arquivo.readAll();
  const QString senha = server.Password();
  EXPECT_FALSE(bytes.contains(senha.toUtf8()));
  EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(senha.utf16()), senha.size() * 2)));

  // The next start: the chooser, the editor, on the keyring's password.
  QTemporaryDir outra;
  Iniciar(outra.path());
  ASSERT_FALSE(Focar(QStringLiteral("Configurar Conexão")).isEmpty());
  Teclas({QStringLiteral("Return"), QStringLiteral("Return")});
  ASSERT_FALSE(Focar(QStringLiteral("Cadastro Regras de Formulários")).isEmpty());
  Teclas({QStringLiteral("alt+f")});
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
}

}  // namespace
