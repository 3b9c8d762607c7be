#pragma once
// A loopback TCP relay between a client and a server port, run by a thread of its own. Cut()
// closes every relayed connection at once and drops new ones until Restore(): what a client sees
// when the network between it and the server goes down. Hold() stops moving bytes, in both
// directions and for new connections too, until Restore() or Cut(): a network that stands still,
// with neither side told anything. A cut can also be armed to fall on a given client write (before
// it reaches the server, or once the server has answered it, the answer being lost), a delay can be
// added to every round trip, and the relay counts the client's writes and the round trips it
// carried.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TcpRelay {
 public:
  // Where an armed cut falls.
  enum class CutPoint {
    BeforeRequest,  // the armed client write never reaches the server
    AfterAnswer,    // it reaches the server, which does the work; its answer is lost in the cut
  };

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
  // Lets new connections through again and ends a hold; an armed cut stays armed.
  void Restore();
  // Connections relayed right now.
  int Connections() const { return connections_.load(); }

  // Arms one cut on the n-th client write from now (1: the next one). A client write is what the
  // client sends before it waits for the server's answer (one request, however TCP splits it).
  // With a marker the count starts at the first write whose bytes contain it (that write is
  // number 1). Once the cut has fallen the relay stays cut until Restore(). Arming again
  // replaces the armed cut.
  void CutAtClientWrite(int n, CutPoint point, const std::string& marker = {});
  void Disarm();
  // Whether the cut armed last has fallen.
  bool ArmedCutFell() const { return armedCutFell_.load(); }

  // Every client write reaches the server this much later, which adds it to every round trip.
  void SetDelay(std::chrono::milliseconds delay);

  // Client writes relayed, and round trips (a server answer after the client wrote), since the
  // relay started or the last ResetCounters().
  long ClientWrites() const { return clientWrites_.load(); }
  long RoundTrips() const { return roundTrips_.load(); }
  void ResetCounters();

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  struct Pair {
    int client;
    int server;
    std::deque<Chunk> toServer;  // client writes waiting for their delay
    bool awaitingAnswer = false;  // the client wrote since the server last answered
    bool loseAnswer = false;      // an armed cut falls on the server's next answer
  };
  struct Arm {
    bool armed = false;
    int n = 0;
    CutPoint point = CutPoint::BeforeRequest;
    std::string marker;
    bool counting = false;
    int seen = 0;
  };
  void Run();
  void Wake();
  void CloseAll();
  void Accept();
  // Carries one client write; false when the pair is gone.
  bool FromClient(Pair& p);
  bool FromServer(Pair& p);
  bool Deliver(Pair& p, Clock::time_point now);
  // The cut, from the relay's own thread.
  void CutHere();

  int targetPort_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<Pair> pairs_;
  std::atomic<int> connections_{0};
  std::atomic<long> clientWrites_{0};
  std::atomic<long> roundTrips_{0};
  std::atomic<bool> armedCutFell_{false};
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool cut_ = false;
  bool held_ = false;
  bool stop_ = false;
  bool cutPending_ = false;  // Cut() asks the relay thread to close everything
  bool armFalling_ = false;  // the armed cut falls on this round (relay thread only)
  Arm arm_;
  std::chrono::milliseconds delay_{0};
  unsigned long requests_ = 0;  // commands written by the test thread
  unsigned long handled_ = 0;   // commands the relay thread has carried out
  std::thread thread_;
};

}  // namespace testsupport
