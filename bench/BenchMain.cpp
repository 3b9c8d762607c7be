// Runs every registered benchmark case (or those named on the command line) and prints
// name=value lines on standard output; progress and errors go to standard error.
#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "BenchRegistry.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int failures = 0;
  // Figures are only comparable on the same kind of processor and a machine about as quiet.
  std::printf("cpu_model=%s\n", bench::CpuModel().c_str());
  std::printf("cpu_cache_kib=%.4g\n", bench::CpuCacheKiB());
  std::printf("load_average=%.4g\n", bench::LoadAverage());
  std::fflush(stdout);
  for (const auto& c : bench::Cases()) {
    bool wanted = argc <= 1;
    for (int i = 1; i < argc; ++i) wanted = wanted || c.name == argv[i];
    if (!wanted) continue;
    std::fprintf(stderr, "bench: %s\n", c.name.c_str());
    try {
      c.fn([](const std::string& name, double value) {
        std::printf("%s=%.4g\n", name.c_str(), value);
        std::fflush(stdout);
      });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench: %s failed: %s\n", c.name.c_str(), e.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
