// What happens when the program itself goes down: fatal signals, an exception that escapes main,
// and the restart and close choices. Each case runs crash_helper, a small program that fails on
// purpose, in a folder of its own.
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "CrashFixture.h"
#include "platform/crash/ReportFile.h"
#include "support/ScriptedUi.h"

namespace {

constexpr const char* kSmtpPassword = "SmtpSegredo!9";

struct HelperRun {
  QProcess::ExitStatus status = QProcess::NormalExit;
  int exitCode = -1;
  QString report;  // bugreport.txt
  QString box;     // what the crash box offered (box-<pid>.txt), empty when none was shown
  QString output;
};

class Fatal : public crashtest::CrashTest {
 protected:
  HelperRun Run(const QString& mode, const char* answer, int boxes = 1) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_HELPER_DIR"), Dir());
    env.insert(QStringLiteral("ZORV_HELPER_ANSWER"), QString::fromLatin1(answer));
    env.insert(QStringLiteral("ZORV_SMTP_SENHA"), QString::fromLatin1(kSmtpPassword));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral(CRASH_HELPER_PATH), {mode});
    EXPECT_TRUE(helper.waitForFinished(120000)) << "the helper did not end";
    HelperRun run;
    run.status = helper.exitStatus();
    run.exitCode = helper.exitCode();
    run.output = QString::fromLocal8Bit(helper.readAll());
    // The box of a fatal signal runs in a process of its own; its file may come a moment later.
    testsupport::WaitFor([&] { return BoxFiles().size() >= boxes; }, 30000);
    for (const QString& name : BoxFiles()) {
      QFile f(Dir() + QLatin1Char('/') + name);
      if (f.open(QIODevice::ReadOnly)) run.box += QString::fromUtf8(f.readAll());
    }
    run.report = ReadReportFile();
    return run;
  }
  QStringList BoxFiles() const { return QDir(Dir()).entryList({QStringLiteral("box-*.txt")}); }
  bool WaitForRestart(QString* args) {
    const QString path = Dir() + QStringLiteral("/restarted.txt");
    if (!testsupport::WaitFor([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; }, 30000)) return false;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    *args = QString::fromLocal8Bit(f.readAll());
    return true;
  }
};

QString FailingThreadStack(const QString& report) {
  const int at = report.indexOf(QStringLiteral("[thread do erro]"));
  if (at < 0) return QString();
  const int end = report.indexOf(QRegularExpression(QStringLiteral("\n(Thread |\n-- )")), at);
  return report.mid(at, end < 0 ? -1 : end - at);
}

QString ThreadStack(const QString& report, const QString& name) {
  const int at = report.indexOf(QStringLiteral("\"%1\"").arg(name));
  if (at < 0) return QString();
  const int end = report.indexOf(QRegularExpression(QStringLiteral("\n(Thread |\n-- )")), at);
  return report.mid(at, end < 0 ? -1 : end - at);
}

const QStringList kFatalButtons = {"send bug report", "show bug report", "restart application", "close application"};

QStringList Buttons(const QString& box) {
  QStringList out;
  for (const QString& line : box.split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("button="))) out << line.mid(7);
  return out;
}

struct SignalCase {
  const char* mode;
  int signal;
  const char* className;
  const char* failingFrame;  // a function on the failing thread's stack
  const char* extra;         // more text the report must hold, or null
};

class FatalSignal : public Fatal, public testing::WithParamInterface<SignalCase> {};

TEST_P(FatalSignal, WritesTheReportWithRegistersAndStacksAndOffersOnlyRestartAndClose) {
  const SignalCase& c = GetParam();
  const HelperRun run = Run(QString::fromLatin1(c.mode), "ButtonClose");

  EXPECT_EQ(run.status, QProcess::CrashExit) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, c.signal);
  const auto reports = crash::SplitReports(run.report.toStdString());
  ASSERT_EQ(reports.size(), 1u) << run.output.toStdString();
  EXPECT_TRUE(crash::IsWholeReport(reports[0]));
  const QString& r = run.report;
  for (const QString& part :
       {QStringLiteral("Tipo: Sinal"), QStringLiteral("Classe: %1").arg(QLatin1String(c.className)),
        QStringLiteral("Programa: zorv-helper"), QStringLiteral("-- Registradores --"), QStringLiteral("  RIP "),
        QStringLiteral("Instruções em torno do endereço da instrução"), QStringLiteral("Topo da pilha"),
        QStringLiteral("-- Módulos carregados --"), QStringLiteral("crash_helper"),
        QStringLiteral("-- Processos em execução --"), QStringLiteral("-- Hardware --")}) {
    EXPECT_TRUE(r.contains(part)) << part.toStdString() << "\n" << r.left(3000).toStdString();
  }
  if (c.extra) {
    EXPECT_TRUE(r.contains(QString::fromUtf8(c.extra))) << c.extra;
  }
  EXPECT_TRUE(FailingThreadStack(r).contains(QLatin1String(c.failingFrame)))
      << FailingThreadStack(r).toStdString();
  // The other threads are walked too.
  EXPECT_TRUE(ThreadStack(r, QStringLiteral("TrabalhoTeste")).contains(QStringLiteral("HelperWorkerWaits")))
      << ThreadStack(r, QStringLiteral("TrabalhoTeste")).toStdString();

  EXPECT_EQ(Buttons(run.box), kFatalButtons) << run.box.toStdString();
  EXPECT_TRUE(run.box.contains(QStringLiteral("title=zorv-helper")));
  EXPECT_TRUE(run.box.contains(QStringLiteral("An error occurred in the application.")));
  EXPECT_TRUE(run.box.contains(QStringLiteral("não pode continuar")));
  EXPECT_TRUE(run.box.contains(QDir::toNativeSeparators(ReportPath())));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    testing::Values(SignalCase{"segv", SIGSEGV, "SIGSEGV", "HelperCrashNow", "Bytes em torno do endereço da falha"},
                    SignalCase{"bus", SIGBUS, "SIGBUS", "HelperBusError", nullptr},
                    SignalCase{"fpe", SIGFPE, "SIGFPE", "HelperDivideByZero", "divisão inteira por zero"},
                    SignalCase{"ill", SIGILL, "SIGILL", "HelperIllegalInstruction", nullptr},
                    SignalCase{"terminate", SIGABRT, "SIGABRT", "HelperThrowsInThread",
                               "Exceção não tratada que encerrou o programa: EInOutError: disco cheio"}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.mode); });

// Not made for an AddressSanitizer build: its allocator replaces the C library's, and the helper's
// way of leaving the lock held (malloc_stats printing into a full pipe) holds none there, so no
// such build can show a report child stuck on the allocator.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(Fatal, AReportChildStuckOnTheAllocatorGivesWayToTheShortReport) {
  // A thread holds the allocator's lock when the program crashes: the child that writes the full
  // report, a copy of the process, can never allocate.
  const HelperRun run = Run(QStringLiteral("segv-allocator-locked"), "ButtonClose");

  EXPECT_EQ(run.status, QProcess::CrashExit) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, SIGSEGV);
  const auto reports = crash::SplitReports(run.report.toStdString());
  ASSERT_EQ(reports.size(), 1u) << run.output.toStdString();
  EXPECT_TRUE(crash::IsWholeReport(reports[0]));
  const QString& r = run.report;
  // Noticed by its lack of progress, not by the longer limit.
  EXPECT_TRUE(r.contains(QStringLiteral("o relatório completo (pilhas, processos, hardware) não pôde ser gerado "
                                        "(o processo que o gravava parou de avançar")))
      << r.left(1500).toStdString();
  for (const char* part : {"Classe: SIGSEGV", "-- Registradores --", "Bytes em torno do endereço da falha",
                           "[thread do erro]", "-- Módulos carregados --"})
    EXPECT_TRUE(r.contains(QString::fromUtf8(part))) << part;
  EXPECT_EQ(Buttons(run.box), kFatalButtons) << run.box.toStdString();
}
#endif

TEST_F(Fatal, TheMemoryDumpsNeverShowPasswords) {
  // The helper puts both passwords right before the page whose access faults.
  const HelperRun run = Run(QStringLiteral("segv"), "ButtonClose");
  ASSERT_TRUE(run.report.contains(QStringLiteral("Bytes em torno do endereço da falha")));
  const QByteArray dumped = crashtest::DumpedBytes(run.report);
  ASSERT_GT(dumped.size(), 128);
  EXPECT_TRUE(run.report.contains(QStringLiteral("catalogo=")));  // the text around them is shown
  for (const QByteArray& secret : {QByteArray("SenhaCatalogo#1"), QByteArray(kSmtpPassword)}) {
    EXPECT_FALSE(run.report.toUtf8().contains(secret)) << secret.toStdString();
    EXPECT_FALSE(dumped.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(dumped.contains(secret.left(6))) << secret.toStdString();
  }
}

TEST_F(Fatal, RestartAfterAFatalSignalStartsTheProgramAgainWithItsArguments) {
  const HelperRun run = Run(QStringLiteral("segv"), "ButtonRestart");
  EXPECT_EQ(run.status, QProcess::CrashExit);
  QString args;
  ASSERT_TRUE(WaitForRestart(&args));
  EXPECT_EQ(args, QStringLiteral("segv\n"));
}

TEST_F(Fatal, HandlerExceptionWithCloseEndsTheProgramAfterItsReport) {
  const HelperRun run = Run(QStringLiteral("handler-throw"), "ButtonClose");
  EXPECT_EQ(run.status, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.report.contains(QStringLiteral("Classe: EDatabaseError")));
  EXPECT_EQ(Buttons(run.box).size(), 5) << run.box.toStdString();
  EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("/restarted.txt")));
}

TEST_F(Fatal, HandlerExceptionWithRestartStartsTheProgramAgain) {
  const HelperRun run = Run(QStringLiteral("handler-throw"), "ButtonRestart");
  EXPECT_EQ(run.exitCode, 1);
  QString args;
  ASSERT_TRUE(WaitForRestart(&args));
  EXPECT_EQ(args, QStringLiteral("handler-throw\n"));
}

TEST_F(Fatal, ExceptionEscapingMainGetsTheBoxWithoutContinue) {
  const HelperRun run = Run(QStringLiteral("main-throw"), "ButtonClose");
  EXPECT_EQ(run.status, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.report.contains(QStringLiteral("Classe: EInOutError")));
  EXPECT_TRUE(run.report.contains(QStringLiteral("Tratado em: main")));
  EXPECT_EQ(Buttons(run.box), kFatalButtons) << run.box.toStdString();
}

}  // namespace
