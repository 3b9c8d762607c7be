#pragma once
// A loopback TCP relay between a client and a server port, run by a thread of its own. Cut()
// closes every relayed connection at once and drops new ones until Restore(): what a client sees
// when the network between it and the server goes down. Hold() stops moving bytes, in both
// directions and for new connections too, until Restore() or Cut(): a network that stands still,
// with neither side told anything.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class TcpRelay {
 public:
  explicit TcpRelay(int targetPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // The loopback port clients connect to.
  int Port() const { return port_; }
  // Returns once every relayed connection is closed.
  void Cut();
  // Returns once nothing moves any more.
  void Hold();
  void Restore();
  // Connections relayed right now.
  int Connections() const { return connections_.load(); }

 private:
  struct Pair {
    int client;
    int server;
  };
  void Run();
  void Wake();
  void CloseAll();
  void Accept();
  // Moves what is waiting on `from` to `to`; false when either side is gone.
  static bool Pump(int from, int to);

  int targetPort_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<Pair> pairs_;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::condition_variable done_;
  bool cut_ = false;
  bool held_ = false;
  bool stop_ = false;
  unsigned long requests_ = 0;  // commands written by the test thread
  unsigned long handled_ = 0;   // commands the relay thread has carried out
  std::thread thread_;
};

}  // namespace testsupport
