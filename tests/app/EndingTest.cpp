// Every way a desktop program is ended, tried on the real program: SIGTERM (kill, a logout),
// SIGINT (Ctrl+C), SIGHUP, the X server going away and the editor's "&Fechar". The program runs
// under a private Xvfb on a database of 100,000 rules, embedded or on the private Firebird server
// behind the loopback relay. Each row measures how long the process takes to go (it must be gone
// within 5 s; the program's own bound is 1.5 s), checks the exit status, starts the program again
// at once on the same database up to the editor, and checks that nothing of an unfinished save
// was stored.
//
// A small probe program covers what the real program cannot show on demand: the date calculator,
// the database-error dialog and a Yes/No box open when a signal arrives, and the crash box's
// "close application" and "restart application" with a transaction open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

#include "platform/driver/SqlExpr.h"
#include "support/EditorStartup.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/RealProgram.h"
#include "support/TcpRelay.h"

namespace {

using testsupport::PrivateXServer;
using testsupport::RealProgram;

// Past this the process counts as hung.
constexpr int kFailAfterMs = 5000;
const QString kConnection = QStringLiteral("Fim");
const QString kChooser = QStringLiteral("Configurar Conexão");
const QString kEditor = QStringLiteral("Cadastro Regras de Formulários");

// 100,000 rules in one statement.
QString ManyRules() {
  return QStringLiteral(
      "execute block as declare i integer = 1; begin while (i <= 100000) do begin "
      "insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, "
      "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, "
      "MomentoValidacao) values (:i, 'Programa' || mod(:i, 100), 'Regra ' || :i, '', 'Select 1 From RDB$DATABASE', "
      "'Mensagem ' || :i, 0, 1, 0, '', 1, 0, 1); i = i + 1; end end");
}

// The database file with the 100,000 rules, made once per test run; rows get copies of it.
QString ManyRulesDatabase() {
  static QString path;
  if (path.isEmpty()) {
    const QString target = testsupport::ProcessScratchFolder() + QStringLiteral("/cem-mil-regras.fdb");
    testsupport::CopySchemaTemplate(target);
    testsupport::RunStatements(target, true, QStringLiteral("SYSDBA"), QString(), {ManyRules()});
    path = target;
  }
  return path;
}

void ReportTime(const std::string& row, qint64 ms) {
  testing::Test::RecordProperty("encerramento_ms", static_cast<int>(ms));
  std::printf("encerramento %s: %lld ms\n", row.c_str(), static_cast<long long>(ms));
  std::fflush(stdout);
}

// Holds the engine's start-up lock of a lock folder, as an engine instance that is stuck while it
// sets up or shuts down does: every embedded attach through that folder waits for it.
class HeldEngineLock {
 public:
  explicit HeldEngineLock(const QString& lockFolder) {
    fd_ = ::open(QFile::encodeName(lockFolder + QStringLiteral("/fb_init")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) Release();
  }
  ~HeldEngineLock() { Release(); }
  bool Held() const { return fd_ >= 0; }
  void Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// ---- The real program ----

// TermThenLinkLost: SIGTERM while a call waits on the network, which then drops (and is back at
// once): the call fails with a lost connection while the program is ending.
enum class Way { Term, Int, Hup, DisplayKilled, Fechar, TermThenLinkLost };
enum class Where { Embedded, Server };
// What is on screen, or under way, when the end comes.
enum class State { Chooser, Editor, ValidationBox, Browser, DatabaseErrorDialog, SaveHeld };

struct EndingCase {
  const char* name;
  Where where;
  State state;
  Way way;
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

// The real program in a folder of its own on a private display, with the database of a row.
class ProgramaReal : public testing::Test {
 protected:
  static void TearDownTestSuite() { server_.reset(); }

  static testsupport::PrivateFirebirdServer& Server() {
    if (!server_) {
      server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
      server_->Start();
    }
    return *server_;
  }

  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    ASSERT_TRUE(folder_.isValid());
    x_ = std::make_unique<PrivateXServer>();
    program_ = std::make_unique<RealProgram>(QStringLiteral(ZORV_REGRAS_EXE), folder_.path());
    program_->SetDisplay(x_->Display());
  }

  void TearDown() override {
    if (HasFailure()) {
      const QString shot =
          QDir::tempPath() + QStringLiteral("/zorv-fim-%1.png").arg(QCoreApplication::applicationPid());
      if (x_ && x_->Screenshot(shot)) ADD_FAILURE() << "screen: " << shot.toStdString();
      if (x_) ADD_FAILURE() << "X server " << x_->Display().toStdString() << ": " << x_->Log().toStdString();
      ADD_FAILURE() << "program output: " << program_->Output().toStdString();
      QFile report(folder_.filePath(QStringLiteral("bugreport.txt")));
      if (report.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "bug report: " << report.readAll().left(20000).toStdString();
    }
    program_.reset();
    if (blocker_) blocker_->Close();
    blocker_.reset();
    relay_.reset();
  }

  // A fresh copy of the 100,000 rules and a catalogue pointing at it.
  void PrepareDatabase(Where where) {
    if (where == Where::Embedded) {
      const QString path = folder_.filePath(QStringLiteral("regras.fdb"));
      ASSERT_TRUE(QFile::copy(ManyRulesDatabase(), path));
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      testsupport::WriteCatalogue(folder_.path(), kConnection, path);
      check_ = std::make_unique<driver::TSQLConnection>();
      testsupport::ConfigureInterbase(*check_, QString(), path, QStringLiteral("SYSDBA"), QString());
      return;
    }
    testsupport::PrivateFirebirdServer& server = Server();
    static int serial = 0;
    const QString path = server.PlaceDatabase(QStringLiteral("fim-%1.fdb").arg(++serial), ManyRulesDatabase());
    relay_ = std::make_unique<testsupport::TcpRelay>(server.Port());
    testsupport::WriteCatalogue(folder_.path(), kConnection, server.ServerName(relay_->Port()), path, server.User(),
                                server.Password());
    // The test's own attachments go to the server directly, never through the relay.
    check_ = std::make_unique<driver::TSQLConnection>();
    testsupport::ConfigureInterbase(*check_, server.ServerName(), path, server.User(), server.Password());
    blocker_ = std::make_unique<driver::TSQLConnection>();
    testsupport::ConfigureInterbase(*blocker_, server.ServerName(), path, server.User(), server.Password());
  }

  // Starts the program and confirms the chooser; answers whether the editor came up (and nothing
  // else, such as an error box).
  void StartToEditor() {
    program_->Start();
    ASSERT_FALSE(program_->Focus(kChooser).isEmpty()) << "no connection chooser";
    ASSERT_TRUE(program_->Keys({QStringLiteral("Return"), QStringLiteral("Return")}));
    ASSERT_FALSE(program_->Focus(kEditor).isEmpty()) << "the editor did not come up";
    EXPECT_FALSE(program_->WindowVisible(QStringLiteral("Erro")));
  }

  void Enter(State state) {
    switch (state) {
      case State::Chooser:
        program_->Start();
        ASSERT_FALSE(program_->Focus(kChooser).isEmpty()) << "no connection chooser";
        return;
      case State::Editor:
        ASSERT_NO_FATAL_FAILURE(StartToEditor());
        return;
      case State::ValidationBox:
        // "&Gravar" with nothing typed: the box about the missing program name.
        ASSERT_NO_FATAL_FAILURE(StartToEditor());
        ASSERT_TRUE(program_->Keys({QStringLiteral("alt+g")}));
        ASSERT_FALSE(program_->WaitWindow(QStringLiteral("Validação")).isEmpty());
        return;
      case State::Browser: {
        // The rule browser with every rule read (its button, by its place in the editor's form).
        ASSERT_NO_FATAL_FAILURE(StartToEditor());
        const QString editor = program_->Focus(kEditor);
        ASSERT_TRUE(program_->Click(editor, 94, 31));
        ASSERT_FALSE(program_->WaitWindow(QStringLiteral("Consulta Regras de Formulario")).isEmpty());
        return;
      }
      case State::DatabaseErrorDialog:
        // The network goes down; "&Novo" asks for the next code and meets the lost connection.
        ASSERT_NO_FATAL_FAILURE(StartToEditor());
        relay_->Cut();
        ASSERT_TRUE(program_->Keys({QStringLiteral("alt+n")}));
        ASSERT_FALSE(program_->WaitWindow(QStringLiteral("Erro ao acessar o Banco de Dados")).isEmpty());
        return;
      case State::SaveHeld:
        ASSERT_NO_FATAL_FAILURE(HoldASave());
        return;
    }
  }

  // A save in progress with its transaction open, the program waiting on the network: another
  // attachment holds the code the save needs, so that the rule's insert waits on the server; then
  // the relay stands still and the other attachment lets go, so that the server carries out the
  // insert and its answer never arrives.
  void HoldASave() {
    blocker_->Open();
    blocker_->StartTransaction();
    driver::TSQLQuery lock;
    lock.SetSQLConnection(blocker_.get());
    lock.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra) values (100001, 'Bloqueio', "
                               "'Bloqueio')"));
    lock.ExecSQL();
    ASSERT_NO_FATAL_FAILURE(StartToEditor());
    ASSERT_TRUE(program_->Keys({QStringLiteral("alt+n")}));
    ASSERT_TRUE(program_->Type(QStringLiteral("ProgramaFim")));
    ASSERT_TRUE(program_->Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(program_->Type(QStringLiteral("Regra interrompida")));
    ASSERT_TRUE(program_->Keys({QStringLiteral("alt+g")}));
    check_->Open();
    QElapsedTimer timer;
    timer.start();
    bool waiting = false;
    while (!waiting && timer.elapsed() < 30000) {
      waiting = testsupport::Rows(*check_, QStringLiteral("select count(*) from mon$statements s where s.mon$state = 1 "
                                                          "and s.mon$sql_text like 'Insert Into RegraFormulario%'")) ==
                QStringList{QStringLiteral("1")};
      if (!waiting) QThread::msleep(100);
    }
    check_->Close();
    ASSERT_TRUE(waiting) << "the save never reached the server";
    relay_->Hold();
    blocker_->Rollback();
    blocker_->Close();
  }

  // Sends the end; answers the milliseconds until the process was gone (or fails past
  // kFailAfterMs).
  qint64 End(Way way) {
    const auto pid = static_cast<pid_t>(program_->Pid());
    QElapsedTimer timer;
    timer.start();
    switch (way) {
      case Way::Term: ::kill(pid, SIGTERM); break;
      case Way::Int: ::kill(pid, SIGINT); break;
      case Way::Hup: ::kill(pid, SIGHUP); break;
      case Way::DisplayKilled: x_->Kill(); break;
      case Way::Fechar: program_->Keys({QStringLiteral("alt+f")}); break;
      case Way::TermThenLinkLost:
        ::kill(pid, SIGTERM);
        relay_->Cut();
        relay_->Restore();
        break;
    }
    const bool ended = program_->WaitEnd(kFailAfterMs);
    const qint64 ms = timer.elapsed();
    EXPECT_TRUE(ended) << "the program still runs " << ms << " ms later";
    return ms;
  }

  QTemporaryDir folder_;
  std::unique_ptr<PrivateXServer> x_;
  std::unique_ptr<RealProgram> program_;
  std::unique_ptr<testsupport::TcpRelay> relay_;
  std::unique_ptr<driver::TSQLConnection> check_;
  std::unique_ptr<driver::TSQLConnection> blocker_;
  static std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
};

std::unique_ptr<testsupport::PrivateFirebirdServer> ProgramaReal::server_;

class Encerramento : public ProgramaReal, public testing::WithParamInterface<EndingCase> {};

TEST_P(Encerramento, OProcessoTerminaLogoENadaFicaPreso) {
  const EndingCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PrepareDatabase(c.where));
  ASSERT_NO_FATAL_FAILURE(Enter(c.state));

  const qint64 ms = End(c.way);
  ReportTime(c.name, ms);
  ASSERT_FALSE(program_->Running());
  ASSERT_EQ(program_->Process().exitStatus(), QProcess::NormalExit) << "ended by a signal, not by itself";
  const int status = program_->Process().exitCode();
  switch (c.way) {
    case Way::Int: EXPECT_EQ(status, 130); break;
    case Way::DisplayKilled: EXPECT_NE(status, 0); break;
    default: EXPECT_EQ(status, 0); break;
  }

  // The network comes back (the server learns that a held client is gone), and the display.
  if (relay_) {
    relay_->Cut();
    relay_->Restore();
  }
  if (c.way == Way::DisplayKilled) {
    x_ = std::make_unique<PrivateXServer>();
    program_->SetDisplay(x_->Display());
  }

  // A new start reaches the editor at once on the same database, and closes in order.
  ASSERT_NO_FATAL_FAILURE(StartToEditor());
  ASSERT_TRUE(program_->Keys({QStringLiteral("alt+f")}));
  ASSERT_TRUE(program_->WaitEnd(kFailAfterMs));
  EXPECT_EQ(program_->Process().exitCode(), 0);

  // Nothing of the unfinished save, nothing lost.
  check_->Open();
  EXPECT_EQ(testsupport::Rows(*check_, QStringLiteral("select count(*), max(CodRegra) from RegraFormulario")),
            QStringList{QStringLiteral("100000|100000")});
  check_->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Formas, Encerramento,
    testing::Values(EndingCase{"sigterm_embutido", Where::Embedded, State::Editor, Way::Term},
                    EndingCase{"sigint_embutido", Where::Embedded, State::Editor, Way::Int},
                    EndingCase{"sighup_embutido", Where::Embedded, State::Editor, Way::Hup},
                    EndingCase{"tela_perdida_embutido", Where::Embedded, State::Editor, Way::DisplayKilled},
                    EndingCase{"fechar_embutido", Where::Embedded, State::Editor, Way::Fechar},
                    EndingCase{"sighup_na_consulta_das_regras", Where::Embedded, State::Browser, Way::Hup},
                    EndingCase{"sigterm_no_escolhedor", Where::Embedded, State::Chooser, Way::Term},
                    EndingCase{"sigint_na_caixa_de_validacao", Where::Embedded, State::ValidationBox, Way::Int},
                    EndingCase{"sigterm_servidor", Where::Server, State::Editor, Way::Term},
                    EndingCase{"sigint_servidor", Where::Server, State::Editor, Way::Int},
                    EndingCase{"sighup_servidor", Where::Server, State::Editor, Way::Hup},
                    EndingCase{"tela_perdida_servidor", Where::Server, State::Editor, Way::DisplayKilled},
                    EndingCase{"fechar_servidor", Where::Server, State::Editor, Way::Fechar},
                    EndingCase{"sigterm_no_dialogo_de_erro_do_banco", Where::Server, State::DatabaseErrorDialog,
                               Way::Term},
                    EndingCase{"sigterm_com_gravacao_presa", Where::Server, State::SaveHeld, Way::Term},
                    EndingCase{"sigint_com_gravacao_presa", Where::Server, State::SaveHeld, Way::Int},
                    EndingCase{"sighup_com_gravacao_presa", Where::Server, State::SaveHeld, Way::Hup},
                    EndingCase{"tela_perdida_com_gravacao_presa", Where::Server, State::SaveHeld,
                               Way::DisplayKilled},
                    // The ending program neither shows the database-error dialog nor reconnects and
                    // saves again.
                    EndingCase{"sigterm_com_gravacao_presa_e_conexao_perdida", Where::Server, State::SaveHeld,
                               Way::TermThenLinkLost}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A database another process holds.
class BancoPreso : public ProgramaReal {};

// A first instance that runs normally keeps the database: a second start is refused at once with
// the driver's message, and the first instance goes on.
TEST_F(BancoPreso, UmSegundoInicioERecusadoLogo) {
  ASSERT_NO_FATAL_FAILURE(PrepareDatabase(Where::Embedded));
  ASSERT_NO_FATAL_FAILURE(StartToEditor());
  RealProgram second(QStringLiteral(ZORV_REGRAS_EXE), folder_.path());
  second.SetDisplay(x_->Display());
  second.Start();
  ASSERT_FALSE(second.Focus(kChooser).isEmpty());
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(second.Keys({QStringLiteral("Return"), QStringLiteral("Return")}));
  ASSERT_FALSE(second.Focus(QStringLiteral("Erro"), kFailAfterMs).isEmpty()) << "no refusal";
  ReportTime("recusa_do_segundo_inicio", timer.elapsed());
  ASSERT_TRUE(second.Keys({QStringLiteral("Return")}));
  ASSERT_FALSE(second.Focus(QStringLiteral("zorv-regras")).isEmpty());
  ASSERT_TRUE(second.Keys({QStringLiteral("Return")}));
  ASSERT_TRUE(second.WaitEnd(kFailAfterMs));
  EXPECT_EQ(second.Process().exitCode(), 0);
  EXPECT_TRUE(program_->Running());
  ASSERT_FALSE(program_->Focus(kEditor).isEmpty());
  ASSERT_TRUE(program_->Keys({QStringLiteral("alt+f")}));
  ASSERT_TRUE(program_->WaitEnd(kFailAfterMs));
  EXPECT_EQ(program_->Process().exitCode(), 0);
}

// An engine instance stuck with the database's lock folder: "&Confirmar" gives the driver's error
// once the connection timeout (15 s) has passed, instead of waiting for ever; the program then
// ends, and starts normally once the other process lets go.
TEST_F(BancoPreso, UmMotorPresoDaUmaMensagemNoTempoLimite) {
  QTemporaryDir lockFolder;
  ASSERT_TRUE(lockFolder.isValid());
  program_->Environment().insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder.path());
  ASSERT_NO_FATAL_FAILURE(PrepareDatabase(Where::Embedded));
  HeldEngineLock held(lockFolder.path());
  ASSERT_TRUE(held.Held());
  program_->Start();
  ASSERT_FALSE(program_->Focus(kChooser).isEmpty());
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(program_->Keys({QStringLiteral("Return"), QStringLiteral("Return")}));
  ASSERT_FALSE(program_->Focus(QStringLiteral("Erro"), 60000).isEmpty()) << "no message";
  ReportTime("mensagem_do_banco_preso", timer.elapsed());
  ASSERT_TRUE(program_->Keys({QStringLiteral("Return")}));
  ASSERT_FALSE(program_->Focus(QStringLiteral("zorv-regras")).isEmpty());
  timer.restart();
  ASSERT_TRUE(program_->Keys({QStringLiteral("Return")}));
  ASSERT_TRUE(program_->WaitEnd(kFailAfterMs)) << "the program did not end";
  ReportTime("fim_depois_do_banco_preso", timer.elapsed());
  EXPECT_EQ(program_->Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_->Process().exitCode(), 0);

  held.Release();
  ASSERT_NO_FATAL_FAILURE(StartToEditor());
  ASSERT_TRUE(program_->Keys({QStringLiteral("alt+f")}));
  ASSERT_TRUE(program_->WaitEnd(kFailAfterMs));
  EXPECT_EQ(program_->Process().exitCode(), 0);
}

// ---- The probe: dialogs the real program cannot open on demand, and the crash box ----

struct ProbeCase {
  const char* name;
  const char* mode;
  int signal;
  int status;
  int answer;  // what the dialog returned
};

std::ostream& operator<<(std::ostream& out, const ProbeCase& c) { return out << c.name; }

class Sonda : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    ASSERT_TRUE(folder_.isValid());
    database_ = folder_.filePath(QStringLiteral("regras.fdb"));
    testsupport::CopySchemaTemplate(database_);
  }
  void TearDown() override {
    if (probe_.state() != QProcess::NotRunning) {
      probe_.kill();
      probe_.waitForFinished(5000);
    }
  }

  void Start(const char* mode) {
    probe_.setChildProcessModifier(testsupport::ResetSignalsForChild);
    probe_.start(QStringLiteral(ENDING_PROBE_PATH), {QString::fromLatin1(mode), database_});
    ASSERT_TRUE(probe_.waitForStarted(10000));
  }

  // Waits until the probe printed `line`; keeps what it printed.
  bool WaitLine(const QString& line) {
    QElapsedTimer timer;
    timer.start();
    while (!output_.split(QLatin1Char('\n')).contains(line) && timer.elapsed() < 30000) {
      if (!probe_.waitForReadyRead(200) && probe_.state() == QProcess::NotRunning) break;
      output_ += QString::fromUtf8(probe_.readAllStandardOutput());
    }
    output_ += QString::fromUtf8(probe_.readAllStandardOutput());
    return output_.split(QLatin1Char('\n')).contains(line);
  }

  // The database is free at once, and the probe's uncommitted rule was rolled back.
  void ExpectReleased() {
    driver::TSQLConnection check;
    testsupport::ConfigureInterbase(check, QString(), database_, QStringLiteral("SYSDBA"), QString());
    check.Open();
    EXPECT_EQ(testsupport::Rows(check, QStringLiteral("select count(*) from RegraFormulario where CodRegra = 999999")),
              QStringList{QStringLiteral("0")});
  }

  QTemporaryDir folder_;
  QString database_;
  QProcess probe_;
  QString output_;
};

class SondaComSinal : public Sonda, public testing::WithParamInterface<ProbeCase> {};

TEST_P(SondaComSinal, UmDialogoModalNaoSegura) {
  const ProbeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.mode));
  ASSERT_TRUE(WaitLine(QStringLiteral("pronto")))
      << output_.toStdString() << probe_.readAllStandardError().toStdString();

  QElapsedTimer timer;
  timer.start();
  ::kill(static_cast<pid_t>(probe_.processId()), c.signal);
  ASSERT_TRUE(probe_.waitForFinished(kFailAfterMs)) << "still running " << timer.elapsed() << " ms later";
  ReportTime(c.name, timer.elapsed());
  EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe_.exitCode(), c.status);
  // The dialog returned with the answer of an ending, and main ended in order.
  EXPECT_TRUE(WaitLine(QStringLiteral("resultado=%1").arg(c.answer))) << output_.toStdString();
  EXPECT_TRUE(WaitLine(QStringLiteral("fim"))) << output_.toStdString();
  ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogos, SondaComSinal,
    // Cancel (2) for the calculator, "&Fechar o Sistema" (100) for the database-error dialog, No (7)
    // for the Yes/No box.
    testing::Values(ProbeCase{"sigterm_na_calculadora_de_datas", "calculadora", SIGTERM, 0, 2},
                    ProbeCase{"sigint_no_dialogo_de_erro_do_banco", "erro-conexao", SIGINT, 130, 100},
                    ProbeCase{"sighup_na_caixa_sim_nao", "mensagem", SIGHUP, 0, 7}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The crash box's "close application" rolls back and lets go of the database before the process
// ends; its "restart application" does so before the new run starts, which finds the database free.
TEST_F(Sonda, ACaixaDeErroFechaSemDeixarOBancoPreso) {
  QElapsedTimer timer;
  timer.start();
  ASSERT_NO_FATAL_FAILURE(Start("caixa-fechar"));
  ASSERT_TRUE(probe_.waitForFinished(30000));
  ReportTime("caixa_de_erro_fechar_desde_o_inicio", timer.elapsed());
  EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe_.exitCode(), 1);
  ExpectReleased();
}

TEST_F(Sonda, ACaixaDeErroReiniciaComOBancoLivre) {
  ASSERT_NO_FATAL_FAILURE(Start("caixa-reiniciar"));
  ASSERT_TRUE(probe_.waitForFinished(30000));
  EXPECT_EQ(probe_.exitCode(), 1);
  const QString report = folder_.filePath(QStringLiteral("reinicio.txt"));
  QElapsedTimer timer;
  timer.start();
  while (!QFile::exists(report) && timer.elapsed() < 30000) QThread::msleep(50);
  QThread::msleep(100);
  QFile f(report);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the new run wrote nothing";
  EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("ok 0"));
  ExpectReleased();
}

// The driver's side of a held database: the open gives up after the connection timeout with a
// message that says so, and the process still ends in bounded time although the attempt it gave
// up waits inside the client.
TEST_F(Sonda, AberturaDeUmBancoPresoDesisteNoTempoLimite) {
  QTemporaryDir lockFolder;
  ASSERT_TRUE(lockFolder.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder.path());
  probe_.setProcessEnvironment(env);
  HeldEngineLock held(lockFolder.path());
  ASSERT_TRUE(held.Held());
  ASSERT_NO_FATAL_FAILURE(Start("abrir"));
  ASSERT_TRUE(WaitLine(QStringLiteral("erro=O banco de dados \"%1\" não respondeu em 2 segundos. Outro processo pode "
                                      "estar com ele aberto; feche esse processo e tente de novo.")
                           .arg(database_)))
      << output_.toStdString();
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(probe_.waitForFinished(kFailAfterMs)) << "still running " << timer.elapsed() << " ms later";
  ReportTime("fim_da_sonda_com_o_banco_preso", timer.elapsed());
  EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe_.exitCode(), 0);
  held.Release();
  ExpectReleased();
}

}  // namespace
