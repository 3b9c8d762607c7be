#include "platform/crash/ShortReport.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// How long the writer waits for another writer of the folder. A thread of this very process may
// hold the lock, stopped where it was: then the report is written without it.
constexpr int kFolderLockWaitMs = 1000;

bool ReadAllAt(int fd, char* buffer, std::size_t size, off_t offset) {
  while (size) {
    const ssize_t n = ::pread(fd, buffer, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Serialises with the other writers of the report's folder (see ReportFile), without waiting for ever.
int LockFolderOf(const char* path) {
  char dir[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  std::size_t n = slash ? static_cast<std::size_t>(slash - path) : 0;
  if (n >= sizeof dir) return -1;
  if (slash && n == 0) n = 1;  // the root folder
  if (n) std::memcpy(dir, path, n);
  else dir[n++] = '.';
  dir[n] = '\0';
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::int64_t deadline = MonotonicMs() + kFolderLockWaitMs;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || MonotonicMs() >= deadline) break;
    SleepMs(10);
  }
  return fd;
}

// The start of the first whole report in `text` (a line that opens a report), or `size` when none.
// `lineStart` tells whether text[0] begins a line.
std::size_t FirstReportStart(const char* text, std::size_t size, bool lineStart) {
  const std::size_t beginLength = std::strlen(kReportBegin);
  for (std::size_t p = 0; p + beginLength < size; ++p) {
    if (!(p == 0 ? lineStart : text[p - 1] == '\n')) continue;
    if (std::memcmp(text + p, kReportBegin, beginLength) == 0 && text[p + beginLength] == '\n') return p;
  }
  return size;
}

// Appends a whole report to the file, keeping the file within `cap`: when it would pass the cap,
// the file is rewritten with only the newest reports that fit beside this one. `keep` holds what
// is kept of the file.
bool AppendWithinCap(const char* path, const char* report, std::size_t size, std::size_t cap, char* keep,
                     std::size_t keepCapacity) {
  const int lock = LockFolderOf(path);
  const int fd = ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (lock >= 0) ::close(lock);
    return false;
  }
  const off_t fileSize = ::lseek(fd, 0, SEEK_END);
  char last = '\n';
  if (fileSize > 0 && ::pread(fd, &last, 1, fileSize - 1) != 1) last = '\n';
  // A report cut short before must not swallow this one's opening line.
  const std::size_t separator = last != '\n' ? 1 : 0;
  bool ok = false;
  if (fileSize >= 0 && static_cast<std::size_t>(fileSize) + separator + size <= cap) {
    ok = (!separator || WriteAll(fd, "\n", 1)) && WriteAll(fd, report, size);
    ok = ::close(fd) == 0 && ok;
  } else {
    std::size_t room = cap > size + 1 ? cap - size - 1 : 0;
    if (room > keepCapacity) room = keepCapacity;
    if (fileSize >= 0 && room > static_cast<std::size_t>(fileSize)) room = static_cast<std::size_t>(fileSize);
    const off_t from = fileSize - static_cast<off_t>(room);
    char before = '\n';
    if (from > 0 && ::pread(fd, &before, 1, from - 1) != 1) before = ' ';
    std::size_t start = room;
    if (room && ReadAllAt(fd, keep, room, from)) start = FirstReportStart(keep, room, before == '\n');
    ::close(fd);
    const std::size_t kept = room - start;
    char temp[PATH_MAX + 8];
    const std::size_t pathLength = std::strlen(path);
    if (pathLength + 5 < sizeof temp) {
      std::memcpy(temp, path, pathLength);
      std::memcpy(temp + pathLength, ".tmp", 5);
      const int out = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out >= 0) {
        ok = WriteAll(out, keep + start, kept) && (!kept || keep[room - 1] == '\n' || WriteAll(out, "\n", 1)) &&
             WriteAll(out, report, size);
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
        ok = ok && ::rename(temp, path) == 0;
        if (!ok) ::unlink(temp);
      }
    }
  }
  if (lock >= 0) ::close(lock);
  return ok;
}

}  // namespace

void DescribeFatalSignal(const TFatalEvent& e, TFixedWriter& out) {
  out.Text(SignalName(e.signal)).Text(": ").Text(SignalMeaning(e.signal));
  const char* cause = SignalCause(e.signal, e.info.si_code);
  if (*cause) out.Text(", ").Text(cause);
  if (e.signal == SIGSEGV || e.signal == SIGBUS || e.signal == SIGILL || e.signal == SIGFPE)
    out.Text(", endereço ").Address(reinterpret_cast<std::uintptr_t>(e.info.si_addr));
}

bool AppendShortReport(const char* path, const TFatalEvent& e, char* scratch, std::size_t scratchSize,
                       std::size_t cap) {
  if (!path || !*path || scratchSize < 2) return false;
  // The first half of the scratch holds the report, the second what is kept of the file.
  const std::size_t half = scratchSize / 2;
  char* const keep = scratch + half;
  const std::size_t endLength = std::strlen(kReportEnd) + 1;
  char note[96];
  TFixedWriter noteWriter(note, sizeof note);
  noteWriter.Text("[relatório truncado: o limite do arquivo é de ").Dec(static_cast<long long>(cap)).Text(" bytes]\n");
  const std::size_t reserve = noteWriter.Size() + endLength + 1;
  const std::size_t limit = half < cap ? half : cap;
  if (limit <= reserve + 1) return false;
  TFixedWriter w(scratch, limit - reserve);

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
  w.Text("Observação: o relatório completo (pilhas, processos, hardware) não pôde ser gerado");
  if (e.fullReportProblem && *e.fullReportProblem) w.Text(" (").Text(e.fullReportProblem).Char(')');
  w.Text("; seguem os dados essenciais.\n\n");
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
  // The module map is read where the kept part of the file goes later.
  const long n = ReadSmallFile("/proc/self/maps", keep, half);
  if (n > 0) w.Text(keep, static_cast<std::size_t>(n));

  std::size_t size = w.Size();
  if (w.Full()) {
    // Cut at the end of a line, with a note, as any report too long for the file.
    while (size > 0 && scratch[size - 1] != '\n') --size;
    std::memcpy(scratch + size, note, noteWriter.Size());
    size += noteWriter.Size();
  } else if (size > 0 && scratch[size - 1] != '\n') {
    scratch[size++] = '\n';
  }
  std::memcpy(scratch + size, kReportEnd, endLength - 1);
  size += endLength - 1;
  scratch[size++] = '\n';
  return AppendWithinCap(path, scratch, size, cap, keep, half);
}

}  // namespace crash
