// A small program that fails on purpose, for the tests of what the crash reporter does when the
// program itself goes down: fatal signals, an exception that escapes main, and the close and
// restart choices, which end the process. Its crash boxes are answered by the scripted ui service:
// it writes what the box offered to box-<pid>.txt and presses the button named by
// ZORV_HELPER_ANSWER (ButtonClose, ButtonRestart).
//
//   crash_helper <mode>      ZORV_HELPER_DIR: the stand-in executable folder
//   modes: segv segv-allocator-locked bus fpe ill terminate handler-throw main-throw
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/crash/Crash.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"
#include "support/ScriptedUi.h"

namespace {

QString g_dir;
std::mutex g_mutex;
std::condition_variable g_wake;

void WriteFile(const QString& name, const QByteArray& content) {
  QFile f(g_dir + QLatin1Char('/') + name);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

int AnswerBox(QDialog* box) {
  QByteArray seen = "title=" + box->windowTitle().toUtf8() + "\n";
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("LabelMessage"))) seen += "message=" + label->text().toUtf8() + "\n";
  for (const char* name : {"ButtonSend", "ButtonShow", "ButtonContinue", "ButtonRestart", "ButtonClose"}) {
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(name));
    if (b && b->isVisible()) seen += "button=" + b->text().toUtf8() + "\n";
  }
  WriteFile(QStringLiteral("box-%1.txt").arg(::getpid()), seen);
  const QByteArray answer = qgetenv("ZORV_HELPER_ANSWER");
  if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(answer.isEmpty() ? "ButtonClose" : answer))) {
    QTest::mouseClick(b, Qt::LeftButton);
  }
  return 0;
}

__attribute__((noinline)) void HelperWorkerWaits() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_wake.wait(lock);
}

void StartNamedWorker() {
  std::thread worker([] {
    pthread_setname_np(pthread_self(), "TrabalhoTeste");
    for (;;) HelperWorkerWaits();
  });
  worker.detach();
  ::usleep(50000);
}

// A page of secrets right before a page that cannot be touched: the fault address's neighbourhood
// holds the passwords, which the memory dump must not show.
char* SecretsBeforeGuardPage() {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto* mem = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ::mprotect(mem + page, page, PROT_NONE);
  const QByteArray secrets = "catalogo=SenhaCatalogo#1;smtp=" + qgetenv("ZORV_SMTP_SENHA") + ";";
  std::memcpy(mem + page - secrets.size(), secrets.constData(), secrets.size());
  return mem + page;
}

__attribute__((noinline)) void HelperCrashNow(char* guard) { *reinterpret_cast<volatile int*>(guard) = 1; }

std::atomic<pid_t> g_lockHolder{0};

// Leaves the allocator locked, as a thread caught inside malloc does: malloc_stats() prints with
// the main arena locked, and here it prints into a pipe that is full and never read. Nothing may
// allocate in the main thread afterwards.
void LockTheAllocator() {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  static char junk[4096];
  while (::write(fds[1], junk, sizeof junk) > 0) {
  }
  while (::write(fds[1], junk, 1) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  const int stderrCopy = ::dup(2);
  ::dup2(fds[1], 2);
  std::thread([] {
    g_lockHolder = ::gettid();
    malloc_stats();
  }).detach();
  // Until that thread waits in its write (system call 1), with the arena's lock held.
  char path[64];
  char text[64];
  for (;;) {
    const pid_t tid = g_lockHolder.load();
    if (tid) {
      std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
      const int fd = ::open(path, O_RDONLY);
      const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
      if (fd >= 0) ::close(fd);
      if (n >= 2 && text[0] == '1' && text[1] == ' ') break;
    }
    ::usleep(1000);
  }
  ::dup2(stderrCopy, 2);
}

__attribute__((noinline)) void HelperBusError() {
  const QByteArray path = QFile::encodeName(g_dir + QStringLiteral("/vazio.bin"));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  auto* p = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  p[0] = 1;  // the file has no byte behind this page
}

// The processor's own divide error is what the crash reporter must see; under the undefined
// behaviour sanitizer the compiler would check the divisor first and end the program itself.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int HelperDivideByZero(int zero) {
  volatile int divisor = zero;
  return 1000 / divisor;
}

__attribute__((noinline)) void HelperIllegalInstruction() { __builtin_trap(); }

__attribute__((noinline)) void HelperThrowsInThread() {
  std::thread t([] { throw sysutils::EInOutError(QStringLiteral("disco cheio ao gravar a exportação")); });
  t.join();
}

__attribute__((noinline)) void HelperThrowFromHandler() {
  throw sysutils::EDatabaseError(QStringLiteral("conexão perdida com o servidor"));
}

int Run(int argc, char** argv) {
  crash::TApplicationComCrash app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-helper"));
  crash::RegisterSecret(QStringLiteral("SenhaCatalogo#1"));
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  StartNamedWorker();
  QWidget window;
  window.setObjectName(QStringLiteral("FormHelper"));
  auto* button = new QPushButton(QStringLiteral("Falhar"), &window);
  button->setObjectName(QStringLiteral("ButtonFalhar"));
  QObject::connect(button, &QPushButton::clicked, [] { HelperThrowFromHandler(); });
  window.show();
  QCoreApplication::processEvents();

  if (mode == QLatin1String("segv")) HelperCrashNow(SecretsBeforeGuardPage());
  if (mode == QLatin1String("segv-allocator-locked")) {
    char* guard = SecretsBeforeGuardPage();
    LockTheAllocator();
    HelperCrashNow(guard);
  }
  if (mode == QLatin1String("bus")) HelperBusError();
  if (mode == QLatin1String("fpe")) return HelperDivideByZero(0);
  if (mode == QLatin1String("ill")) HelperIllegalInstruction();
  if (mode == QLatin1String("terminate")) HelperThrowsInThread();
  if (mode == QLatin1String("handler-throw")) QTest::mouseClick(button, Qt::LeftButton);
  if (mode == QLatin1String("main-throw")) throw sysutils::EInOutError(QStringLiteral("arquivo de regras inacessível"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = QString::fromLocal8Bit(qgetenv("ZORV_HELPER_DIR"));
  sysutils::SetExecutableDirOverride(g_dir);
  ui::SetUi(&testsupport::ScriptedUi());
  for (int i = 0; i < 4; ++i) testsupport::ScriptedUi().modalHandlers.push_back(AnswerBox);
  // A restarted run only says that it ran, and with which arguments.
  const bool boxRun = crash::IsFatalBoxRun(argc, argv);
  if (!boxRun && QFile::exists(g_dir + QStringLiteral("/started"))) {
    QByteArray args;
    for (int i = 1; i < argc; ++i) args += QByteArray(argv[i]) + "\n";
    WriteFile(QStringLiteral("restarted.txt"), args);
    return 0;
  }
  if (!boxRun) WriteFile(QStringLiteral("started"), "");
  return crash::GuardedMain(argc, argv, [&] { return Run(argc, argv); });
}
