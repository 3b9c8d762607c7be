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
#include <memory>
#include <vector>

#include "support/EditorStartup.h"
#include "support/EmbeddedDatabase.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateXServer.h"
#include "support/RealProgram.h"
#include "support/RelayedEditor.h"
#include "support/TcpRelay.h"

namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::Closed;
using testsupport::FocusOn;
using testsupport::Press;
using testsupport::Typed;

const QString kChooser = u"Configurar Conexão"_s;
const QString kEditor = u"Cadastro Regras de Formulários"_s;
const QString kConfirmation = u"Confirmação"_s;

// Enter `n` times in a row.
QStringList Enters(int n) { return QStringList(n, u"Return"_s); }

// The chooser's only connection confirmed (Enter moves to "&Confirmar", Enter presses it), up to
// the editor.
std::vector<testsupport::ProgramStep> AteOEditor() {
  return {FocusOn(kChooser), Press({u"Return"_s, u"Return"_s}), FocusOn(kEditor)};
}

// "&Novo" in the editor, then the program and the rule's name typed.
std::vector<testsupport::ProgramStep> NovaRegra(const QString& programa, const QString& nome) {
  std::vector<testsupport::ProgramStep> passos = testsupport::NewRuleInEditor();
  passos.insert(passos.end(), {Typed(programa), Press({u"Return"_s}), Typed(nome)});
  return passos;
}

// The save's confirmation answered, then the editor's "&Fechar". The editor is on screen all
// along: its keys wait until the box is gone.
std::vector<testsupport::ProgramStep> ConfirmarEFechar() {
  return {FocusOn(kConfirmation), Press({u"Return"_s}), Closed(kConfirmation), FocusOn(kEditor), Press({u"alt+f"_s})};
}

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    x_ = std::make_unique<testsupport::PrivateXServer>();
    env_ = QProcessEnvironment::systemEnvironment();
  }
  void TearDown() override {
    if (HasFailure()) {
      // What the screen showed, for the person reading the failure.
      const QString shot = QDir::tempPath() + u"/zorv-e2e-%1.png"_s.arg(QCoreApplication::applicationPid());
      if (x_->Screenshot(shot)) ADD_FAILURE() << "screen: " << shot.toStdString();
      if (program_) ADD_FAILURE() << "program output: " << program_->Output().toStdString();
    }
    program_.reset();
    x_.reset();
  }

  // Starts the program from a copy in `pasta`, with env_ on the private display. The program looks
  // for its catalogue beside its executable (a symbolic link would resolve to the build folder),
  // and the current folder is another one.
  void Iniciar(const QString& pasta) {
    program_ = std::make_unique<testsupport::RealProgram>(QStringLiteral(ZORV_REGRAS_EXE), pasta);
    program_->Environment() = env_;
    program_->Environment().insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    program_->SetDisplay(x_->Display());
    program_->Start();
  }

  // Drives the program; a step that fails names itself and what the screen showed.
  void Passos(const std::vector<testsupport::ProgramStep>& passos) {
    ASSERT_TRUE(program_->Run(passos)) << program_->Problem();
  }

  // The program ends by itself, normally and with status 0.
  void TerminouBem() {
    ASSERT_TRUE(program_->WaitEnd(30000)) << "the program did not end after 30 s";
    EXPECT_EQ(program_->Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->Process().exitCode(), 0) << program_->Output().toStdString();
  }

  std::unique_ptr<testsupport::PrivateXServer> x_;
  QProcessEnvironment env_;
  std::unique_ptr<testsupport::RealProgram> program_;
};

TEST_F(EndToEnd, DoEscolhedorDeConexaoAteARegraGravada) {
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  testsupport::EmbeddedDatabase db;
  testsupport::WriteCatalogue(pasta.path(), u"Ponta a ponta"_s, db.Path());
  // The embedded engine opens a database in one process at a time.
  db.Connection().Close();
  Iniciar(pasta.path());

  ASSERT_NO_FATAL_FAILURE(Passos(AteOEditor()));
  ASSERT_NO_FATAL_FAILURE(Passos(NovaRegra(u"ProgramaE2E"_s, u"Regra de ponta a ponta"_s)));
  ASSERT_NO_FATAL_FAILURE(Passos({
      Press({u"Return"_s, u"Return"_s}),  // through the remarks, left empty
      // Plain letters only: xdotool types other characters by remapping a key for a moment, and the
      // program sometimes reads the key after the mapping is gone. Accents are covered by the
      // editor's tests with Qt key events.
      Typed(u"Cliente bloqueado para venda"_s),
      Press({u"Return"_s}),
      Typed(u"Select 1 From Cliente Where CodCliente = :CodCliente"_s),
      Press({u"Return"_s, u"space"_s}),  // "Antes Gravar"
      // On through the other boxes and the fixed-field list to the parameter name.
      Press(Enters(9)),
      Typed(u"CodCliente"_s),
      Press({u"Tab"_s, u"Down"_s, u"Down"_s, u"Tab"_s}),
      Typed(u"EdtCodCliente"_s),
      Press({u"Tab"_s, u"space"_s, u"Tab"_s, u"Return"_s}),
      Press({u"alt+g"_s}),
  }));
  ASSERT_NO_FATAL_FAILURE(Passos(ConfirmarEFechar()));
  ASSERT_NO_FATAL_FAILURE(TerminouBem());

  db.Connection().Open();
  EXPECT_EQ(testsupport::Rows(db.Connection(),
                              u"Select CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, "
                              "MensagemValidacao, AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, "
                              "DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao "
                              "From RegraFormulario"_s),
            QStringList{u"1|ProgramaE2E|Regra de ponta a ponta||Select 1 From Cliente Where CodCliente = "
                        ":CodCliente|Cliente bloqueado para venda|0|0|0||1|0|2"_s});
  EXPECT_EQ(testsupport::Rows(db.Connection(),
                              u"Select CodRegra, NomeParametro, DadosParametro, "
                              "StatusTransacao From RegraFormularioParametro"_s),
            QStringList{u"1|CodCliente|TipoParametro=2#NomeObjeto=EdtCodCliente#FlagRetornaValor=Sim#ValorFixo=#|1"_s});
}

// Start-up that does not end connected ends the program without showing the editor: a missing
// catalogue (its error box, then the offer to make a connection, declined), leaving the chooser, and a connection that
// fails its test (the driver's error, then "Erro ao ler a Conexão!").
TEST_F(EndToEnd, InicioSemConexaoTerminaSemMostrarOEditor) {
  struct Passo {
    QString janela;
    QStringList teclas;
  };
  struct Caso {
    const char* nome;
    enum { SemCatalogo, Catalogo, BancoInexistente } catalogo;
    std::vector<Passo> passos;
  } casos[] = {
      {"no catalogue, no connection made now",
       Caso::SemCatalogo,
       {{u"Erro"_s, {u"Return"_s}}, {kConfirmation, {u"Escape"_s}}}},
      {"leaving the chooser", Caso::Catalogo, {{kChooser, {u"alt+s"_s}}}},
      {"the connection test fails",
       Caso::BancoInexistente,
       {{kChooser, {u"Return"_s, u"Return"_s}}, {u"Erro"_s, {u"Return"_s}}, {u"zorv-regras"_s, {u"Return"_s}}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QTemporaryDir pasta;
    testsupport::EmbeddedDatabase db;
    if (c.catalogo != Caso::SemCatalogo)
      testsupport::WriteCatalogue(pasta.path(), u"Ponta a ponta"_s,
                                  c.catalogo == Caso::Catalogo ? db.Path() : pasta.filePath(u"nenhum.fdb"_s));
    db.Connection().Close();
    Iniciar(pasta.path());
    for (const Passo& p : c.passos) {
      ASSERT_FALSE(program_->Focus(p.janela).isEmpty()) << program_->Problem();
      EXPECT_FALSE(program_->WindowVisible(kEditor));
      ASSERT_TRUE(program_->Keys(p.teclas)) << program_->Problem();
    }
    QElapsedTimer timer;
    timer.start();
    while (!program_->WaitEnd(50)) {
      ASSERT_FALSE(program_->WindowVisible(kEditor));
      ASSERT_LT(timer.elapsed(), 30000) << "the program did not end";
    }
    EXPECT_EQ(program_->Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->Process().exitCode(), 0);
    // Nothing was written.
    db.Connection().Open();
    EXPECT_EQ(testsupport::Rows(db.Connection(), u"select count(*) from RegraFormulario"_s), QStringList{u"0"_s});
  }
}

// The save over a link that breaks inside its transaction: the program reaches a private server
// through the relay, which cuts the link as the rule's insert goes out. The database-error dialog
// comes up; once the link is back, Enter retries and the whole save runs again: the rule is stored
// once, with its parameter.
TEST_F(EndToEnd, CorteDentroDaGravacaoMostraODialogoEEnterGravaUmaVez) {
  testsupport::PrivateFirebirdServer server;
  const QString banco = server.CreateDatabase(u"regras.fdb"_s);
  testsupport::TcpRelay relay(server.Port());
  QTemporaryDir pasta;
  ASSERT_TRUE(pasta.isValid());
  testsupport::WriteCatalogue(pasta.path(), u"Servidor"_s, server.ServerName(relay.Port()), banco, server.User(),
                              server.Password());
  Iniciar(pasta.path());

  ASSERT_NO_FATAL_FAILURE(Passos(AteOEditor()));
  ASSERT_NO_FATAL_FAILURE(Passos(NovaRegra(u"ProgramaCorte"_s, u"Regra cortada"_s)));
  ASSERT_NO_FATAL_FAILURE(Passos({
      // On to the parameter name: remarks, message, command, the seven boxes and the fixed-field list.
      Press(Enters(13)),
      Typed(u"CodCliente"_s),
      Press({u"Tab"_s, u"Down"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Return"_s}),
  }));

  relay.CutAtClientWrite(1, testsupport::TcpRelay::CutPoint::BeforeRequest, "Insert Into RegraFormulario(");
  ASSERT_NO_FATAL_FAILURE(Passos({Press({u"alt+g"_s}), FocusOn(u"Erro ao acessar o Banco de Dados"_s)}));
  EXPECT_TRUE(relay.ArmedCutFell());
  relay.Restore();
  ASSERT_NO_FATAL_FAILURE(Passos({Press({u"Return"_s})}));
  ASSERT_NO_FATAL_FAILURE(Passos(ConfirmarEFechar()));
  ASSERT_NO_FATAL_FAILURE(TerminouBem());

  driver::TSQLConnection check;
  testsupport::ConfigureInterbase(check, server.ServerName(), banco, server.User(), server.Password());
  check.Open();
  EXPECT_EQ(testsupport::Rows(check, u"Select CodRegra, Programa, NomeRegra From RegraFormulario"_s),
            QStringList{u"1|ProgramaCorte|Regra cortada"_s});
  EXPECT_EQ(testsupport::Rows(check,
                              u"Select CodRegra, NomeParametro, DadosParametro "
                              "From RegraFormularioParametro"_s),
            QStringList{u"1|CodCliente|TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#"_s});
}

// The first run of an installed program: no catalogue anywhere. The missing catalogue is told, the
// offer of a connection is taken, the connection form is filled with keys for a server that checks
// its password (ticked, the password goes to the desktop keyring), and the chooser then leads to the
// editor. The next start finds the password in the keyring and connects with it.
TEST_F(EndToEnd, PrimeiraExecucaoAteOEditorComASenhaNoChaveiro) {
  testsupport::PrivateKeyring keyring;
  testsupport::PrivateFirebirdServer server;
  const QString banco = server.CreateDatabase(u"primeira.fdb"_s);
  QTemporaryDir pasta, config;
  ASSERT_TRUE(pasta.isValid() && config.isValid());
  env_ = keyring.Environment();
  env_.insert(u"XDG_CONFIG_HOME"_s, config.path());
  Iniciar(pasta.path());

  ASSERT_NO_FATAL_FAILURE(Passos({
      FocusOn(u"Erro"_s),
      Press({u"Return"_s}),
      FocusOn(kConfirmation),
      Press({u"Return"_s}),  // Yes
      FocusOn(u"Conexão"_s),
      Typed(u"Primeira"_s),
      Press({u"Return"_s, u"Return"_s}),  // on past the server type
      Typed(server.Host()),
      Press({u"Return"_s}),
      Typed(QString::number(server.Port())),
      Press({u"Return"_s}),
      Typed(banco),
      // Past the "…" button (Enter would press it) to the user, SYSDBA already, and the password.
      Press({u"Tab"_s, u"Tab"_s, u"Return"_s}),
      Typed(server.Password()),
      Press({u"alt+g"_s}),
  }));
  ASSERT_NO_FATAL_FAILURE(Passos(AteOEditor()));
  ASSERT_NO_FATAL_FAILURE(Passos({Press({u"alt+f"_s})}));
  ASSERT_NO_FATAL_FAILURE(TerminouBem());

  const QString catalogo = config.filePath(u"zorv-regras/Zorv2003.mdb"_s);
  ASSERT_TRUE(QFile::exists(catalogo));
  EXPECT_EQ(QFile::permissions(catalogo) & 0x0077, 0);
  int rc = -1;
  EXPECT_EQ(keyring.Lookup({u"aplicacao"_s, u"zorv-regras"_s, u"conexao"_s, u"Primeira"_s, u"servidor"_s,
                            server.ServerName(), u"banco"_s, banco, u"usuario"_s, server.User()},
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
  ASSERT_NO_FATAL_FAILURE(Passos(AteOEditor()));
  ASSERT_NO_FATAL_FAILURE(Passos({Press({u"alt+f"_s})}));
  ASSERT_NO_FATAL_FAILURE(TerminouBem());
}

}  // namespace
