#include "platform/crash/ReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crash {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool ReadAll(const std::string& path, std::string& content, std::string* error) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (error) *error = SystemError("não foi possível abrir", path);
    return false;
  }
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = SystemError("erro ao ler", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}


// Serialises writers of the same folder (processes included) with a lock on the folder itself, so
// that no lock file is left beside the report.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = SystemError("não foi possível criar", temp);
    return false;
  }
  const char* p = content.data();
  std::size_t left = content.size();
  while (left) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = SystemError("erro ao gravar", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    if (error) *error = SystemError("erro ao gravar", temp);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = SystemError("não foi possível substituir", path);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The newest reports of `reports` plus `extra` that fit in `cap`, oldest first.
std::string Keep(const std::vector<std::string>& reports, const std::string& extra, std::size_t cap) {
  std::size_t total = extra.size();
  std::size_t first = reports.size();
  while (first > 0 && total + reports[first - 1].size() <= cap) total += reports[--first].size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = first; i < reports.size(); ++i) out += reports[i];
  out += extra;
  return out;
}

}  // namespace

std::string ProcessLine(pid_t pid, pid_t tid) {
  return "Processo: " + std::to_string(pid) + ", thread " + std::to_string(tid) + "\n";
}

std::vector<std::string> SplitReports(const std::string& content) {
  const std::string begin = std::string(kReportBegin) + "\n";
  std::vector<std::size_t> starts;
  for (std::size_t p = content.find(begin); p != std::string::npos; p = content.find(begin, p + 1))
    if (p == 0 || content[p - 1] == '\n') starts.push_back(p);
  std::vector<std::string> out;
  if (starts.empty() || starts.front() > 0) {
    const std::size_t end = starts.empty() ? content.size() : starts.front();
    if (end > 0) out.push_back(content.substr(0, end));
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : content.size();
    out.push_back(content.substr(starts[i], end - starts[i]));
  }
  return out;
}

bool IsWholeReport(const std::string& report) {
  const std::string begin = std::string(kReportBegin) + "\n";
  const std::string end = std::string(kReportEnd) + "\n";
  return report.compare(0, begin.size(), begin) == 0 && report.size() >= end.size() &&
         report.compare(report.size() - end.size(), end.size(), end) == 0;
}

std::string FitReport(const std::string& report, std::size_t cap) {
  std::string end = std::string(kReportEnd) + "\n";
  std::string body = report;
  if (IsWholeReport(body)) body.resize(body.size() - end.size());
  if (body.empty() || body.back() != '\n') body += '\n';
  if (body.size() + end.size() <= cap) return body + end;
  const std::string note = "[relatório truncado: o limite do arquivo é de " + std::to_string(cap) + " bytes]\n";
  std::size_t keep = cap > note.size() + end.size() ? cap - note.size() - end.size() : 0;
  const auto lineEnd = body.rfind('\n', keep ? keep - 1 : 0);
  keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  return body.substr(0, keep) + note + end;
}

bool AppendReport(const std::string& path, const std::string& report, std::string* error, std::size_t cap) {
  const std::string whole = FitReport(report, cap);
  FolderLock lock(DirectoryOf(path));
  std::string content;
  if (!ReadAll(path, content, error)) return false;
  if (content.size() + whole.size() <= cap) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (error) *error = SystemError("não foi possível abrir", path);
      return false;
    }
    // A damaged end (a report cut short) must not swallow the opening line of the new one.
    std::string out = (!content.empty() && content.back() != '\n') ? "\n" + whole : whole;
    const char* p = out.data();
    std::size_t left = out.size();
    bool ok = true;
    while (left && ok) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) {
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
    if (!ok && error) *error = SystemError("erro ao gravar", path);
    ::close(fd);
    return ok;
  }
  return WriteFileAtomically(path, Keep(SplitReports(content), whole, cap), error);
}

bool EnforceReportCap(const std::string& path, std::string* error, std::size_t cap) {
  FolderLock lock(DirectoryOf(path));
  std::string content;
  if (!ReadAll(path, content, error)) return false;
  if (content.size() <= cap) return true;
  auto reports = SplitReports(content);
  std::string newest = reports.empty() ? std::string() : reports.back();
  if (!reports.empty()) reports.pop_back();
  return WriteFileAtomically(path, Keep(reports, FitReport(newest, cap), cap), error);
}

std::string FindReportOfProcess(const std::string& path, pid_t pid) {
  std::string content;
  if (!ReadAll(path, content, nullptr)) return {};
  const std::string line = "\nProcesso: " + std::to_string(pid) + ",";
  const auto reports = SplitReports(content);
  for (auto it = reports.rbegin(); it != reports.rend(); ++it)
    if (it->find(line) != std::string::npos) return *it;
  return {};
}

}  // namespace crash
