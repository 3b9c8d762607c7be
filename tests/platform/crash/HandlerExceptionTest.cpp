// An exception that escapes an event handler of a real window: one report, the crash box answered
// through the ui service, and the program goes on.
#include <pthread.h>

#include <QDir>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CrashFixture.h"
#include "TestWindow.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/Secrets.h"
#include "platform/sysutils/Exception.h"
#include "support/ScriptedUi.h"

using crashtest::BoxSeen;
using testsupport::ScriptedUi;

namespace {

__attribute__((noinline)) void ThrowConversionError(const QString& text) {
  throw sysutils::EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
}

// A second thread with a name and a known function on its stack, waiting until told to end.
class NamedWorker {
 public:
  NamedWorker() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "TrabalhoTeste");
      CrashTestWorkerWaits();
    });
    testsupport::WaitFor([this] { return started_.load(); });
  }
  ~NamedWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  __attribute__((noinline)) void CrashTestWorkerWaits() {
    std::unique_lock<std::mutex> lock(mutex_);
    started_ = true;
    wake_.wait(lock, [this] { return stop_; });
  }
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> started_{false};
};

std::vector<std::string> Reports(const QString& fileText) { return crash::SplitReports(fileText.toStdString()); }

// The lines of one thread's section of a report.
QString ThreadSection(const QString& report, const QString& threadHeaderPart) {
  const int at = report.indexOf(threadHeaderPart);
  if (at < 0) return QString();
  const int end = report.indexOf(QRegularExpression(QStringLiteral("\n(Thread |\n-- )")), at + 1);
  return report.mid(at, end < 0 ? -1 : end - at);
}

// Answers the box with "show bug report" (the viewer's text is kept, the viewer closed, back in
// the box) and then "continue application".
void ShowReportThenContinue(BoxSeen& seen, QString& viewerText) {
  ScriptedUi().modalHandlers.push_back([&seen](QDialog* box) {
    seen = crashtest::Inspect(box);
    crashtest::Click(box, "ButtonShow");  // comes back to the box
    crashtest::Click(box, "ButtonContinue");
    return 0;
  });
  ScriptedUi().modalHandlers.push_back([&viewerText](QDialog* viewer) {
    viewerText = viewer->findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
    viewer->reject();
    return 0;
  });
}

class HandlerException : public crashtest::CrashTest {};

TEST_F(HandlerException, WritesOneReportShowsTheBoxAndTheEventLoopGoesOn) {
  NamedWorker worker;
  crashtest::TestWindow window;
  window.onClick = [] { ThrowConversionError(QStringLiteral("12a")); };
  BoxSeen seen;
  QString viewerText;
  ShowReportThenContinue(seen, viewerText);

  window.Click();

  // Recorded as they end: the viewer inside the box first.
  ASSERT_EQ(ScriptedUi().dialogs.size(), 2u);
  EXPECT_EQ(ScriptedUi().dialogs[0].objectName, QStringLiteral("BugReportViewer"));
  EXPECT_EQ(ScriptedUi().dialogs[1].objectName, QStringLiteral("CrashDialog"));
  EXPECT_EQ(seen.title, QStringLiteral("zorv-regras"));
  EXPECT_TRUE(seen.message.startsWith(QStringLiteral("An error occurred in the application.")));
  EXPECT_TRUE(seen.message.contains(QStringLiteral("EConvertError: '12a' não é um valor inteiro válido")));
  EXPECT_TRUE(seen.message.contains(QDir::toNativeSeparators(ReportPath())));
  EXPECT_EQ(seen.buttons, QStringList({"send bug report", "show bug report", "continue application",
                                       "restart application", "close application"}));

  const QString file = ReadReportFile();
  const auto reports = Reports(file);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(crash::IsWholeReport(reports[0]));
  EXPECT_EQ(viewerText.toStdString(), reports[0]);
  for (const char* part : {"Data e hora: ", "Programa: zorv-regras", "Qt: 6.", "libcurl: ", "Sistema operacional: ",
                           "Tipo: Exceção", "Classe: EConvertError", "'12a' não é um valor inteiro válido",
                           "Tratado em: evento MouseButtonRelease para QPushButton \"BitBtnGravar\" na janela",
                           "-- Pilha onde a exceção foi lançada --", "-- Módulos carregados --", "test_crash",
                           "-- Processos em execução --", "-- Hardware --", "Processadores: ", "Memória MemTotal:"}) {
    EXPECT_TRUE(file.contains(QString::fromUtf8(part))) << part;
  }
  // Where it was thrown, not only where it was caught.
  EXPECT_TRUE(file.contains(QRegularExpression(QStringLiteral("Local: .*ThrowConversionError"))));
  // Every thread, with the stack of the other one too.
  EXPECT_TRUE(ThreadSection(file, QStringLiteral("[thread do erro]"))
                  .contains(QStringLiteral("crash::TApplicationComCrash::notify")));
  EXPECT_TRUE(ThreadSection(file, QStringLiteral("\"TrabalhoTeste\"")).contains(QStringLiteral("CrashTestWorkerWaits")))
      << ThreadSection(file, QStringLiteral("\"TrabalhoTeste\"")).toStdString();

  // Back in the event loop: timers run and the window still answers.
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  EXPECT_TRUE(testsupport::WaitFor([&] { return fired; }));
  int clicks = 0;
  window.onClick = [&] { ++clicks; };
  window.Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
}

TEST_F(HandlerException, TheSameExceptionIsReportedOncePerRun) {
  crashtest::TestWindow window;
  QString text = QStringLiteral("12a");
  window.onClick = [&] { ThrowConversionError(text); };
  std::vector<BoxSeen> seen(3);
  for (auto& s : seen) ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&s, "ButtonContinue"));

  window.Click();
  window.Click();  // same class, message and place
  text = QStringLiteral("x9");
  window.Click();  // another message: a report of its own

  ASSERT_EQ(ScriptedUi().dialogs.size(), 3u);
  const auto reports = Reports(ReadReportFile());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("'12a'"), std::string::npos);
  EXPECT_NE(reports[1].find("'x9'"), std::string::npos);
  EXPECT_TRUE(seen[1].message.contains(QStringLiteral("já foi registrado")));
  EXPECT_TRUE(seen[2].message.contains(QStringLiteral("foi gravado em")));
}

TEST_F(HandlerException, EditValidationErrorShowsOnlyThePlainBox) {
  crashtest::TestWindow window;
  window.onClick = [] { throw sysutils::EDBEditError(QStringLiteral("Data Inválida")); };

  window.Click();

  ASSERT_EQ(ScriptedUi().boxes.size(), 1u);
  EXPECT_EQ(ScriptedUi().boxes[0].text, QStringLiteral("Data Inválida"));
  EXPECT_EQ(ScriptedUi().boxes[0].title, QStringLiteral("zorv-regras"));
  EXPECT_EQ(ScriptedUi().boxes[0].icon, ui::TMsgDlgType::mtNone);
  EXPECT_EQ(ScriptedUi().boxes[0].buttons, ui::mbOK);
  EXPECT_TRUE(ScriptedUi().dialogs.empty());
  EXPECT_FALSE(QFile::exists(ReportPath()));
}

TEST_F(HandlerException, ReportGoesToTheUserDataFolderWhenTheProgramFolderCannotBeWritten) {
  // A folder in the report's place cannot be appended to, whatever the user's rights.
  ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("bugreport.txt")));
  crashtest::TestWindow window;
  window.onClick = [] { ThrowConversionError(QStringLiteral("7,5")); };
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));

  window.Click();

  const QString dataReport = Dir() + QStringLiteral("/dados/zorv-regras/bugreport.txt");
  QFile f(dataReport);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << dataReport.toStdString();
  EXPECT_TRUE(f.readAll().contains("'7,5'"));
  EXPECT_TRUE(seen.message.contains(QDir::toNativeSeparators(dataReport)));
  EXPECT_TRUE(seen.message.contains(QStringLiteral("pasta de dados do usuário")));
}

TEST_F(HandlerException, PasswordsNeverReachTheReportTheBoxOrTheViewer) {
  const QByteArray smtpPassword = "SmtpSegredo!9";
  qputenv(crash::kSmtpPasswordVariable, smtpPassword);
  crash::RegisterSecret(QStringLiteral("SenhaCatalogo#1"));
  crash::RegisterSecret(QStringLiteral("U2VuaGFDYXRhbG9nbyMx"));  // its stored form
  crashtest::TestWindow window;
  window.onClick = [] {
    throw sysutils::EDatabaseError(QStringLiteral("login de SYSDBA recusado com a senha SenhaCatalogo#1 "
                                                  "(gravada U2VuaGFDYXRhbG9nbyMx; smtp SmtpSegredo!9)"));
  };
  BoxSeen seen;
  QString viewerText;
  ShowReportThenContinue(seen, viewerText);

  window.Click();
  qunsetenv(crash::kSmtpPasswordVariable);

  const QString file = ReadReportFile();
  ASSERT_TRUE(file.contains(QStringLiteral("login de SYSDBA recusado com a senha ********")));
  for (const QString& secret : {QStringLiteral("SenhaCatalogo#1"), QStringLiteral("U2VuaGFDYXRhbG9nbyMx"),
                                QString::fromLatin1(smtpPassword)}) {
    EXPECT_FALSE(file.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(seen.message.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(viewerText.contains(secret)) << secret.toStdString();
  }
}

TEST_F(HandlerException, AnErrorWhileTheBoxIsOpenIsListedInItInsteadOfAnotherBox) {
  crashtest::TestWindow window;
  window.onClick = [] { ThrowConversionError(QStringLiteral("12a")); };
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back([&](QDialog* box) {
    // A timer of the program keeps failing while the box waits for the user.
    QTimer::singleShot(0, [] { throw sysutils::EDatabaseError(QStringLiteral("timer falhou")); });
    testsupport::WaitFor([&] { return crashtest::Inspect(box).message.contains(QStringLiteral("timer falhou")); });
    seen = crashtest::Inspect(box);
    crashtest::Click(box, "ButtonContinue");
    return 0;
  });

  window.Click();

  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_TRUE(seen.message.contains(QStringLiteral("Outro erro ocorreu em seguida: EDatabaseError: timer falhou")));
  EXPECT_EQ(Reports(ReadReportFile()).size(), 2u);
}

TEST_F(HandlerException, AnExceptionOnAWorkerThreadIsReportedAndShownByTheInterfaceThread) {
  QThread thread;
  auto* worker = new QObject;
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
  thread.start();
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));

  QMetaObject::invokeMethod(
      worker, [] { throw sysutils::EDatabaseError(QStringLiteral("falha na thread de trabalho")); },
      Qt::QueuedConnection);

  EXPECT_TRUE(testsupport::WaitFor([] { return !ScriptedUi().dialogs.empty(); }));
  thread.quit();
  thread.wait();
  EXPECT_TRUE(seen.message.contains(QStringLiteral("EDatabaseError: falha na thread de trabalho")));
  EXPECT_TRUE(ReadReportFile().contains(QStringLiteral("falha na thread de trabalho")));
}

}  // namespace
