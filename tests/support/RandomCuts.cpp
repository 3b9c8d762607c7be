#include "support/RandomCuts.h"

#include <QString>
#include <QtGlobal>
#include <chrono>

namespace testsupport {

RandomCuts::RandomCuts(TcpRelay& relay, unsigned seed) : relay_(relay), rng_(seed) {
  thread_ = std::thread([this] { Run(); });
}

RandomCuts::~RandomCuts() { Stop(); }

void RandomCuts::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  Restore();
}

void RandomCuts::Restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  relay_.Restore();
}

void RandomCuts::Run() {
  std::uniform_int_distribution<int> pause(20, 150);
  std::uniform_int_distribution<int> outage(0, 20);
  while (!stop_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng_)));
    if (stop_) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const bool live = relay_.Connections() > 0;
      relay_.Cut();
      if (live) ++cuts_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(outage(rng_)));
    Restore();
  }
}

unsigned SoakSeed() {
  bool ok = false;
  const unsigned seed = qEnvironmentVariable("ZORV_SOAK_SEED").toUInt(&ok);
  return ok ? seed : std::random_device{}();
}

int SoakRounds(int fallback) {
  bool ok = false;
  const int rounds = qEnvironmentVariable("ZORV_SOAK_ROUNDS").toInt(&ok);
  return ok && rounds > 0 ? rounds : fallback;
}

}  // namespace testsupport
