#include "platform/crash/ShortReport.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/crash/AsyncSafe.h"
#include "platform/crash/MachineState.h"
#include "platform/crash/ReportFile.h"

namespace crash {

namespace {

void AppendUtcTime(TFixedWriter& out) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long days = now.tv_sec / 86400;
  const long long secs = now.tv_sec % 86400;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm): localtime is not
  // async-signal-safe.
  days += 719468;
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  auto two = [&out](long long v) { out.Char(static_cast<char>('0' + v / 10)).Char(static_cast<char>('0' + v % 10)); };
  out.Dec(year).Char('-');
  two(month);
  out.Char('-');
  two(day);
  out.Char(' ');
  two(secs / 3600);
  out.Char(':');
  two(secs / 60 % 60);
  out.Char(':');
  two(secs % 60);
  out.Text(" UTC");
}

}  // namespace

void DescribeFatalSignal(const TFatalEvent& e, TFixedWriter& out) {
  out.Text(SignalName(e.signal)).Text(": ").Text(SignalMeaning(e.signal));
  const char* cause = SignalCause(e.signal, e.info.si_code);
  if (*cause) out.Text(", ").Text(cause);
  if (e.signal == SIGSEGV || e.signal == SIGBUS || e.signal == SIGILL || e.signal == SIGFPE)
    out.Text(", endereço ").Address(reinterpret_cast<std::uintptr_t>(e.info.si_addr));
}

bool AppendShortReport(const char* path, const TFatalEvent& e, char* scratch, std::size_t scratchSize) {
  if (!path || !*path) return false;
  const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  TFixedWriter w(scratch, scratchSize);
  // A report cut short before must not swallow this one's opening line.
  const off_t size = ::lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n') w.Char('\n');
  w.Text(kReportBegin).Char('\n').Text("Data e hora: ");
  AppendUtcTime(w);
  w.Text("\nProcesso: ").Dec(::getpid()).Text(", thread ").Dec(e.tid).Char('\n');
  w.Text("Programa: ").Text(e.appName).Char(' ').Text(e.appVersion).Char('\n');
  w.Text("Executável: ").Text(e.exePath).Char('\n');
  w.Text("\n-- Erro --\nTipo: Sinal\nClasse: ").Text(SignalName(e.signal)).Text(" (").Text(SignalMeaning(e.signal));
  w.Text(")\nMensagem:\n  ");
  DescribeFatalSignal(e, w);
  w.Char('\n');
  if (e.terminateInfo && *e.terminateInfo) w.Text(e.terminateInfo).Char('\n');
  w.Text("Observação: o relatório completo (pilhas, processos, hardware) não pôde ser gerado; seguem os dados "
         "essenciais.\n\n");
  bool ok = WriteAll(fd, w.Data(), w.Size());
  w.Clear();
  FormatMachineState(e.signal, e.info, e.context, w);
  const int count = e.threads ? e.threads->count : 0;
  w.Text("\n-- Threads (").Dec(count).Text(") --\n");
  for (int i = 0; i < count; ++i) {
    const TCapturedThread& t = e.threads->threads[i];
    w.Text("Thread ").Dec(t.tid).Text(" \"").Text(t.name).Text("\" estado ").Char(t.state);
    if (t.tid == e.tid) w.Text(" [thread do erro]");
    w.Char('\n');
  }
  w.Text("\n-- Módulos carregados --\n");
  ok = ok && WriteAll(fd, w.Data(), w.Size());
  w.Clear();
  const long n = ReadSmallFile("/proc/self/maps", scratch, scratchSize);
  if (n > 0) ok = ok && WriteAll(fd, scratch, static_cast<std::size_t>(n));
  w.Text(kReportEnd).Char('\n');
  ok = ok && WriteAll(fd, w.Data(), w.Size());
  return ::close(fd) == 0 && ok;
}

}  // namespace crash
