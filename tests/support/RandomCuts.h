#pragma once
// Random network trouble for the soaks: a thread that cuts a relay at random moments and restores
// it a little later; and the soaks' settings from the environment.
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "support/TcpRelay.h"

namespace testsupport {

class RandomCuts {
 public:
  // Cuts every 20 to 150 ms, each lasting up to 20 ms.
  RandomCuts(TcpRelay& relay, unsigned seed);
  ~RandomCuts();
  RandomCuts(const RandomCuts&) = delete;
  RandomCuts& operator=(const RandomCuts&) = delete;

  void Stop();
  // Ends the current cut now (the thread goes on cutting later).
  void Restore();
  // Cuts that dropped at least one live connection.
  int Cuts() const { return cuts_.load(); }

 private:
  void Run();

  TcpRelay& relay_;
  std::mt19937 rng_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::thread thread_;
};

// ZORV_SOAK_SEED, or a seed drawn at random.
unsigned SoakSeed();
// ZORV_SOAK_ROUNDS when it is a positive number, else `fallback`.
int SoakRounds(int fallback);

}  // namespace testsupport
