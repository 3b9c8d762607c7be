#include "BenchRegistry.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace bench {

std::vector<Entry>& Cases() {
  static std::vector<Entry> cases;
  return cases;
}

Registration::Registration(const char* name, Case fn) { Cases().push_back({name, std::move(fn)}); }

double BestSeconds(int runs, const std::function<void()>& fn) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace bench
