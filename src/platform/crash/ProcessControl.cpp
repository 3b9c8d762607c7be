#include "platform/crash/ProcessControl.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <mutex>

#include "platform/crash/SystemInfo.h"

namespace crash {

namespace {
std::mutex g_mutex;
QStringList g_arguments;
bool g_argumentsSet = false;
}  // namespace

void SetProgramArguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_arguments.clear();
  for (int i = 1; i < argc; ++i) g_arguments << QString::fromLocal8Bit(argv[i]);
  g_argumentsSet = true;
}

QStringList ProgramArguments() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_argumentsSet) return g_arguments;
  }
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  return args;
}

QString ProgramPath() { return QString::fromStdString(ExecutablePath()); }

bool StartDetached(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (process.startDetached()) return true;
  if (error) *error = process.errorString();
  return false;
}

bool StartProgramAgain(QString* error) { return StartDetached(ProgramPath(), ProgramArguments(), error); }

void EndProcess(int exitCode) {
  std::fflush(nullptr);
  ::_exit(exitCode);
}

}  // namespace crash
