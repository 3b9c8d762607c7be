#include "BenchRegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

double BestSeconds(int runs, const std::function<void()>& fn) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < runs; ++i) {
    Perf().Send("enable\n");
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    Perf().Send("disable\n");
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace bench
