#pragma once
// A tiny registry of benchmark cases; each prints its figures as name=value lines.
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Report = std::function<void(const std::string& name, double value)>;
using Case = std::function<void(const Report&)>;

struct Registration {
  Registration(const char* name, Case fn);
};

struct Entry {
  std::string name;
  Case fn;
};
std::vector<Entry>& Cases();

// Seconds of wall-clock time spent in fn, best of `runs`.
double BestSeconds(int runs, const std::function<void()>& fn);

}  // namespace bench

#define ZORV_BENCH(id)                                                   \
  static void id(const bench::Report& report);                           \
  static bench::Registration id##_registration(#id, id);                 \
  static void id(const bench::Report& report)
