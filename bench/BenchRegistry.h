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

// Runs both sides of a comparison, `a` first on even runs and `b` first on odd ones, so that a busy
// moment of the machine does not fall on one side only.
void InTurns(int run, const std::function<void()>& a, const std::function<void()>& b);

// Wall-clock and processor seconds (every thread of the process, user and system) of one run of
// fn. On a machine shared with other work the processor time of a computing task varies far less
// than its wall-clock time.
// minorFaults: pages the process touched for the first time (each one zeroed by the kernel), a
// cost that differs between machines far more than the work itself.
struct Timing {
  double wall = 0;
  double cpu = 0;
  long minorFaults = 0;
};
Timing Time(const std::function<void()>& fn);

// The best wall-clock and processor times seen, kept separately, and the fewest page faults.
struct BestTiming {
  double wall = 1e9;
  double cpu = 1e9;
  long minorFaults = -1;
  void Add(const Timing& t);
};

// The machine the figures come from: the processor model and its cache as /proc/cpuinfo names
// them (the cache figure is the per-core one the kernel reports), and the load average of the
// last minute.
std::string CpuModel();
double CpuCacheKiB();
double LoadAverage();

}  // namespace bench

#define ZORV_BENCH(id)                                                   \
  static void id(const bench::Report& report);                           \
  static bench::Registration id##_registration(#id, id);                 \
  static void id(const bench::Report& report)
