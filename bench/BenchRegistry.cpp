#include "BenchRegistry.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

namespace bench {

namespace {

// With ZORV_BENCH_PERF_CTL and ZORV_BENCH_PERF_ACK naming the control and acknowledgement fifos
// of `perf record --control=fifo:CTL,ACK -D -1`, only the timed parts are sampled: set-up (filling
// databases) stays out of the profile.
class PerfControl {
 public:
  PerfControl() {
    const char* ctl = std::getenv("ZORV_BENCH_PERF_CTL");
    const char* ack = std::getenv("ZORV_BENCH_PERF_ACK");
    if (ctl == nullptr || ack == nullptr) return;
    ctl_ = open(ctl, O_WRONLY | O_CLOEXEC);
    ack_ = open(ack, O_RDONLY | O_CLOEXEC);
  }
  void Send(const char* command) {
    if (ctl_ < 0 || ack_ < 0) return;
    if (write(ctl_, command, std::strlen(command)) < 0) return;
    char answer[8];
    if (read(ack_, answer, sizeof answer) < 0) return;
  }

 private:
  int ctl_ = -1;
  int ack_ = -1;
};

PerfControl& Perf() {
  static PerfControl perf;
  return perf;
}

}  // namespace

std::vector<Entry>& Cases() {
  static std::vector<Entry> cases;
  return cases;
}

Registration::Registration(const char* name, Case fn) { Cases().push_back({name, std::move(fn)}); }

void InTurns(int run, const std::function<void()>& a, const std::function<void()>& b) {
  if (run % 2 == 0) {
    a();
    b();
  } else {
    b();
    a();
  }
}

double BestSeconds(int runs, const std::function<void()>& fn) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < runs; ++i) best = std::min(best, Time(fn).wall);
  return best;
}

namespace {
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}
}  // namespace

Timing Time(const std::function<void()>& fn) {
  Perf().Send("enable\n");
  const long faults = MinorFaults();
  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  fn();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  Timing t{wall.count(), ProcessCpuSeconds() - cpu, MinorFaults() - faults};
  Perf().Send("disable\n");
  return t;
}

void BestTiming::Add(const Timing& t) {
  wall = std::min(wall, t.wall);
  cpu = std::min(cpu, t.cpu);
  minorFaults = minorFaults < 0 ? t.minorFaults : std::min(minorFaults, t.minorFaults);
}

namespace {
// The value of the first /proc/cpuinfo line whose name starts with `name`, or empty.
std::string CpuInfo(const std::string& name) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const size_t colon = line.find(':');
    if (line.rfind(name, 0) != 0 || colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(" \t", colon + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}
}  // namespace

std::string CpuModel() {
  // A virtual machine may name only the maker and line; the numbers tell the generation.
  const std::string model = CpuInfo("model name");
  return (model.empty() ? "unknown" : model) + " (family " + CpuInfo("cpu family") + ", model " +
         CpuInfo("model\t") + ", stepping " + CpuInfo("stepping") + ")";
}

double CpuCacheKiB() { return std::atof(CpuInfo("cache size").c_str()); }

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = -1;
  loadavg >> load;
  return load;
}

}  // namespace bench
