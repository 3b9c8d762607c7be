// An exception that escapes an event handler of a real window: one report, the crash box answered
// through the ui service, and the program goes on.
#include <pthread.h>

#include <QDir>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "CrashFixture.h"
#include "TestWindow.h"
#include "platform/crash/ReportFile.h"
#include "platform/crash/Secrets.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"
#include "support/ScriptedUi.h"

using crashtest::BoxSeen;
using testsupport::ScriptedUi;

namespace {

// Kept out of line so that it has a stack frame of its own: a test looks for this name in the
// report's place of the throw.
__attribute__((noinline)) void ThrowConversionError(const QString& text) {
  throw sysutils::EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
}

// A second thread with a name and a known function on its stack, waiting until told to end.
class NamedWorker {
 public:
  // Waits until the worker is inside CrashTestWorkerWaits, so a report made afterwards finds both
  // its name and that function on its stack.
  NamedWorker() {
    // Started in the body because thread_ is declared before the mutex and the flags. In the
    // initializer list the worker could use them before they exist.
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "TrabalhoTeste");
      CrashTestWorkerWaits();
    });
    testsupport::WaitFor([this] { return started_.load(); });
  }
  ~NamedWorker() {
    {
      // Changed under the mutex so that the worker cannot test stop_, miss the notification and
      // then sleep for good.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // The worker uses the members below until it ends, so it must be joined before they are
    // destroyed. Destroying a joinable std::thread would also end the program.
    thread_.join();
  }

 private:
  __attribute__((noinline)) void CrashTestWorkerWaits() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Atomic, since the constructor polls it without the mutex. The mutex is held from here until
    // the wait releases it, so the destructor cannot set stop_ in between.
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
  // A section ends at the newline before the next thread or the next "-- " heading. The last one
  // has no such end and runs to the end of the report.
  const int end = report.indexOf(QRegularExpression(QStringLiteral("\n(Thread |\n-- )")), at + 1);
  return report.mid(at, end < 0 ? -1 : end - at);
}

// Answers the box with "show bug report" (the viewer's text is kept, the viewer closed, back in
// the box) and then "continue application".
void ShowReportThenContinue(BoxSeen& seen, QString& viewerText) {
  // The handlers are queued in the order the dialogs open: the crash box first, then the viewer,
  // which opens during the click on ButtonShow. Both write through references, so the caller's
  // variables must outlive the dialogs.
  ScriptedUi().modalHandlers.push_back([&seen](QDialog* box) {
    seen = crashtest::Inspect(box);
    crashtest::Click(box, "ButtonShow");  // comes back to the box
    crashtest::Click(box, "ButtonContinue");
    return 0;
  });
  ScriptedUi().modalHandlers.push_back([&viewerText](QDialog* viewer) {
    viewerText = viewer->findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
    // Closing the viewer lets the click on ButtonShow return, and the first handler then presses
    // ButtonContinue.
    viewer->reject();
    return 0;
  });
}

class HandlerException : public crashtest::CrashTest {};

// The bytes of one memory dump of a report, found by its title, by address.
std::map<quint64, int> DumpAfter(const QString& report, const QString& title, quint64* address) {
  // Maps each address to the byte shown there. It stays empty, and `address` untouched, when the
  // report has no dump with this title.
  std::map<quint64, int> bytes;
  // After the title come the four characters " (0x" and then sixteen hex digits, which is why the
  // address is read from four characters past it.
  const int at = report.indexOf(title + QStringLiteral(" (0x"));
  if (at < 0) return bytes;
  *address = report.mid(at + title.size() + 4, 16).toULongLong(nullptr, 16);
  static const QRegularExpression line(QStringLiteral("^  0x([0-9a-f]{16}): ((?:(?:[0-9a-f]{2}|\\?\\?|\\*\\*)[ <]){16})"));
  // Leaves out the title line, so the rows of bytes come first. Each line is matched by itself, so
  // ^ needs no multiline option.
  for (const QString& text : report.mid(at).split(QLatin1Char('\n')).mid(1)) {
    const QRegularExpressionMatch m = line.match(text);
    // The first line that is not a row of bytes ends this dump, which keeps a later dump out of
    // the map.
    if (!m.hasMatch()) break;
    const quint64 start = m.captured(1).toULongLong(nullptr, 16);
    // Cell i begins at character 3 * i: in a row starting at 0x40, cell 5 is read from character
    // 15 and stored under 0x45. Cells without a hex value get no entry, so count() tells whether a
    // byte was shown.
    for (int i = 0; i < 16; ++i) {
      bool ok = false;
      const int value = m.captured(2).mid(3 * i, 2).toInt(&ok, 16);
      if (ok) bytes[start + i] = value;
    }
  }
  return bytes;
}

// One way to throw from a click handler and what the report must say about it. atThrow is true
// when the registers were taken at the throw itself, and false when they come from the place that
// handled it.
struct ThrowCase {
  const char* name;
  std::function<void()> fail;
  const char* registersNote;
  const char* codeTitle;
  bool atThrow;
};

// Found by gtest through the argument's namespace. Without it a failure would print the bytes of
// the struct instead of the case's name.
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class ExceptionMachineState : public crashtest::CrashTest, public testing::WithParamInterface<ThrowCase> {};

TEST_P(ExceptionMachineState, ReportHasTheRegistersAndTheInstructionsAroundTheThrow) {
  const ThrowCase& c = GetParam();
  crashtest::TestWindow window;
  window.onClick = c.fail;
  BoxSeen seen;
  // Must be queued before the click, as the box opens while the click is still being delivered.
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));

  window.Click();

  const QString report = ReadReportFile();
  ASSERT_TRUE(report.contains(QStringLiteral("-- Registradores --"))) << report.left(2000).toStdString();
  EXPECT_TRUE(report.contains(QString::fromUtf8(c.registersNote)));
  static const QRegularExpression rip(QStringLiteral("  RIP ([0-9a-f]{16})"));
  const QRegularExpressionMatch m = rip.match(report);
  ASSERT_TRUE(m.hasMatch());
  EXPECT_FALSE(report.contains(QStringLiteral("  CR2 ")));  // a fault register: signals only
  ASSERT_TRUE(report.contains(QStringLiteral("-- Memória --")));
  quint64 address = 0;
  const auto code = DumpAfter(report, QString::fromUtf8(c.codeTitle), &address);
  ASSERT_FALSE(code.empty()) << report.left(4000).toStdString();
  // The instruction pointer among the registers and the address in the dump's title must be the
  // same place.
  EXPECT_EQ(address, m.captured(1).toULongLong(nullptr, 16));
  // Bytes on both sides of it.
  ASSERT_TRUE(code.count(address - 48) && code.count(address) && code.count(address + 48));
  // When the throw was not recorded, the address belongs to the handler, so no call of the throw
  // stands before it.
  if (!c.atThrow) return;
  // The address is where the thrower goes on after its call of the throw: the stack of the throw
  // starts there, and the bytes just before it are that call.
  EXPECT_TRUE(report.contains(QStringLiteral("#00 0x%1 ").arg(address, 16, 16, QLatin1Char('0'))));
  // On x86-64 a near call is e8 and a four-byte offset, five bytes in all, so its opcode lies at
  // address - 5. A call through memory is ff 15 and four bytes, six in all, so it starts at
  // address - 6.
  const bool nearCall = code.at(address - 5) == 0xe8;
  const bool indirectCall = code.at(address - 6) == 0xff && code.at(address - 5) == 0x15;
  EXPECT_TRUE(nearCall || indirectCall) << std::hex << code.at(address - 6) << " " << code.at(address - 5);
}

INSTANTIATE_TEST_SUITE_P(
    Throws, ExceptionMachineState,
    testing::Values(ThrowCase{"OurCode", [] { ThrowConversionError(QStringLiteral("12a")); }, "(no lançamento da exceção)",
                              "Instruções em torno do local do lançamento", true},
                    // Thrown inside the C++ library, whose throws are not recorded.
                    ThrowCase{"Library", [] { (void)std::vector<int>().at(3); },
                              "(onde a exceção foi tratada: o lançamento não foi registrado)",
                              "Instruções em torno do local do tratamento", false}),
    [](const testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

// One failing click is followed through the box, the viewer, the file and back to the event loop.
// The worker is declared first, so it is already waiting when the report walks the threads.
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
  // The viewer must show the very text that was written to the file.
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
  // Fires only if events are processed again, which WaitFor does while it polls.
  QTimer::singleShot(0, [&] { fired = true; });
  EXPECT_TRUE(testsupport::WaitFor([&] { return fired; }));
  int clicks = 0;
  // Replaces the throwing handler, so the same window now has to answer a click normally.
  window.onClick = [&] { ++clicks; };
  window.Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
}

// The first click writes a report, the second only shows the box, and the third writes another:
// three dialogs but two reports.
TEST_F(HandlerException, TheSameExceptionIsReportedOncePerRun) {
  crashtest::TestWindow window;
  QString text = QStringLiteral("12a");
  // The text is captured by reference, so a later change gives the next click a new message while
  // class and place of the throw stay the same.
  window.onClick = [&] { ThrowConversionError(text); };
  // Sized up front because the handlers keep pointers to its elements, and growing it would leave
  // them dangling.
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

// This class of exception takes another path: a message box with just its text, no crash dialog
// and no report file.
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

  // SetUp pointed XDG_DATA_HOME at the dados folder, and the application's name gives the folder
  // below it.
  const QString dataReport = Dir() + QStringLiteral("/dados/zorv-regras/bugreport.txt");
  QFile f(dataReport);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << dataReport.toStdString();
  EXPECT_TRUE(f.readAll().contains("'7,5'"));
  EXPECT_TRUE(seen.message.contains(QDir::toNativeSeparators(dataReport)));
  // Here the program folder was tried and refused, so the message also has to say that the user's
  // data folder was used.
  EXPECT_TRUE(seen.message.contains(QStringLiteral("pasta de dados do usuário")));
}

// Installed into /usr/bin, where root may write: the report goes to the user's data folder as a
// matter of course, and the message about the missing mail settings names the user's
// configuration folder, the first place the program looks in.
TEST_F(HandlerException, AnInstalledProgramKeepsNothingBesideItself) {
  // Replaces the folder set by SetUp. Dir() still names the temporary one, where the data folder
  // lies, and TearDown clears the override.
  sysutils::SetExecutableDirOverride(QStringLiteral("/usr/bin"));
  crashtest::TestWindow window;
  window.onClick = [] { ThrowConversionError(QStringLiteral("8,5")); };
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back([&](QDialog* box) {
    seen = crashtest::Inspect(box);
    crashtest::Click(box, "ButtonSend");
    // The answer to sending is a message box that may come after the click returns, so it is
    // awaited before the crash box is closed. If it never comes, the count of boxes below fails.
    testsupport::WaitFor([&] { return !ScriptedUi().boxes.empty(); }, 30000);
    crashtest::Click(box, "ButtonContinue");
    return 0;
  });

  window.Click();

  const QString dataReport = Dir() + QStringLiteral("/dados/zorv-regras/bugreport.txt");
  EXPECT_TRUE(QFile::exists(dataReport));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/usr/bin/bugreport.txt")));
  EXPECT_TRUE(seen.message.contains(dataReport)) << seen.message.toStdString();
  // Unlike a program folder that turned out not to be writable, this one calls for no warning.
  EXPECT_FALSE(seen.message.contains(QStringLiteral("A pasta do programa não permite gravação")));
  ASSERT_EQ(ScriptedUi().boxes.size(), 1u);
  const QString mailProblem = ScriptedUi().boxes[0].text;
  EXPECT_TRUE(mailProblem.contains(sysutils::UserConfigDir() + QStringLiteral("/zorv-regras.ini")))
      << mailProblem.toStdString();
  EXPECT_FALSE(mailProblem.contains(QStringLiteral("/usr/bin"))) << mailProblem.toStdString();
}

TEST_F(HandlerException, PasswordsNeverReachTheReportTheBoxOrTheViewer) {
  const QByteArray smtpPassword = "SmtpSegredo!9";
  // Set before the click because the report is made during it. This password is not registered, so
  // the variable is the reporter's only source for it.
  qputenv(crash::kSmtpPasswordVariable, smtpPassword);
  crash::RegisterSecret(QStringLiteral("SenhaCatalogo#1"));
  // The stored form is a different text from the password, so masking one would not hide the
  // other.
  crash::RegisterSecret(QStringLiteral("U2FjcMVPPLVkjI1pqlYd"));  // its stored form
  crashtest::TestWindow window;
  window.onClick = [] {
    throw sysutils::EDatabaseError(QStringLiteral("login de SYSDBA recusado com a senha SenhaCatalogo#1 "
                                                  "(gravada U2FjcMVPPLVkjI1pqlYd; smtp SmtpSegredo!9)"));
  };
  BoxSeen seen;
  QString viewerText;
  ShowReportThenContinue(seen, viewerText);

  window.Click();
  // Removed before the first assertion, so that a failed ASSERT cannot leave the password set for
  // later tests.
  qunsetenv(crash::kSmtpPasswordVariable);

  const QString file = ReadReportFile();
  // Shows first that the message did reach the report, in masked form. Otherwise the checks for
  // absence would also pass on an empty file.
  ASSERT_TRUE(file.contains(QStringLiteral("login de SYSDBA recusado com a senha ********")));
  for (const QString& secret : {QStringLiteral("SenhaCatalogo#1"), QStringLiteral("U2FjcMVPPLVkjI1pqlYd"),
                                QString::fromLatin1(smtpPassword)}) {
    EXPECT_FALSE(file.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(seen.message.contains(secret)) << secret.toStdString();
    EXPECT_FALSE(viewerText.contains(secret)) << secret.toStdString();
  }
}

// The second exception passes through the application while the first box is still open. It gets a
// report of its own, but its message is added to the open box, so there are two reports and one
// dialog.
TEST_F(HandlerException, AnErrorWhileTheBoxIsOpenIsListedInItInsteadOfAnotherBox) {
  crashtest::TestWindow window;
  window.onClick = [] { ThrowConversionError(QStringLiteral("12a")); };
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back([&](QDialog* box) {
    // A timer of the program keeps failing while the box waits for the user.
    QTimer::singleShot(0, [] { throw sysutils::EDatabaseError(QStringLiteral("timer falhou")); });
    // WaitFor runs the timer and then rereads the box until its text has changed. Only then is the
    // box recorded and closed.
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
  // Has no parent, since moveToThread refuses an object that has one. The finished signal deletes
  // it instead.
  auto* worker = new QObject;
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
  thread.start();
  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));

  // Queued to an object that lives in the worker thread, so the function runs there and its
  // exception escapes on that thread, not in this call.
  QMetaObject::invokeMethod(
      worker, [] { throw sysutils::EDatabaseError(QStringLiteral("falha na thread de trabalho")); },
      Qt::QueuedConnection);

  // The interface thread must keep handling events here, or it could not show the box. A dialog is
  // recorded as it ends, so by then the handler has filled `seen`.
  EXPECT_TRUE(testsupport::WaitFor([] { return !ScriptedUi().dialogs.empty(); }));
  thread.quit();
  // A QThread must not be destroyed while it runs, so the test waits for it to end before leaving
  // the scope.
  thread.wait();
  EXPECT_TRUE(seen.message.contains(QStringLiteral("EDatabaseError: falha na thread de trabalho")));
  EXPECT_TRUE(ReadReportFile().contains(QStringLiteral("falha na thread de trabalho")));
}

}  // namespace
