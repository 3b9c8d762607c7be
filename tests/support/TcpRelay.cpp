#include "support/TcpRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Closes at once with a reset, as a broken link does, instead of an orderly end.
void Drop(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

}  // namespace

TcpRelay::TcpRelay(int targetPort) : targetPort_(targetPort) {
  // Close-on-exec everywhere: a program the test starts must not keep a relayed link alive.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("relay socket");
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener_);
    Fail("relay listen");
  }
  port_ = ntohs(addr.sin_port);
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    close(listener_);
    Fail("relay pipe");
  }
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  thread_.join();
  CloseAll();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void TcpRelay::Wake() {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = write(wake_[1], &c, 1);
}

void TcpRelay::Cut() {
  std::unique_lock<std::mutex> lock(mutex_);
  cut_ = true;
  const unsigned long ticket = ++requests_;
  Wake();
  done_.wait(lock, [&] { return handled_ >= ticket; });
}

void TcpRelay::Hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  held_ = true;
  const unsigned long ticket = ++requests_;
  Wake();
  done_.wait(lock, [&] { return handled_ >= ticket; });
}

void TcpRelay::Restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  cut_ = false;
  held_ = false;
  // The relay thread may be waiting without the pairs in its poll set.
  Wake();
}

void TcpRelay::CloseAll() {
  for (const Pair& p : pairs_) {
    Drop(p.client);
    Drop(p.server);
  }
  pairs_.clear();
  connections_ = 0;
}

void TcpRelay::Accept() {
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  bool cut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cut = cut_;
  }
  if (cut) {
    Drop(client);
    return;
  }
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(targetPort_);
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (server >= 0) close(server);
    Drop(client);
    return;
  }
  int yes = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  pairs_.push_back({client, server});
  connections_ = static_cast<int>(pairs_.size());
}

bool TcpRelay::Pump(int from, int to) {
  char buffer[65536];
  const ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = write(to, buffer + sent, static_cast<size_t>(n - sent));
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

void TcpRelay::Run() {
  for (;;) {
    bool held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held = held_;
    }
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    // Held: the pairs are not polled, so nothing is read and nothing is noticed, not even a side
    // that went away.
    if (!held) {
      for (const Pair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;

    if (fds[0].revents & POLLIN) {
      char drain[64];
      [[maybe_unused]] const ssize_t n = read(wake_[0], drain, sizeof drain);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      if (cut_) {
        CloseAll();
        held_ = false;
      }
      handled_ = requests_;
      done_.notify_all();
      continue;
    }
    const size_t polled = held ? 0 : pairs_.size();
    if (fds[1].revents & POLLIN) Accept();
    if (held) {
      connections_ = static_cast<int>(pairs_.size());
      continue;
    }

    std::vector<Pair> alive;
    for (size_t i = 0; i < polled; ++i) {
      const Pair p = pairs_[i];
      const short fromClient = fds[2 + 2 * i].revents;
      const short fromServer = fds[3 + 2 * i].revents;
      bool ok = true;
      if (fromClient & (POLLIN | POLLHUP | POLLERR)) ok = Pump(p.client, p.server);
      if (ok && (fromServer & (POLLIN | POLLHUP | POLLERR))) ok = Pump(p.server, p.client);
      if (ok) {
        alive.push_back(p);
      } else {
        close(p.client);
        close(p.server);
      }
    }
    // Pairs accepted during this round come after the polled ones.
    for (size_t i = polled; i < pairs_.size(); ++i) alive.push_back(pairs_[i]);
    pairs_ = std::move(alive);
    connections_ = static_cast<int>(pairs_.size());
  }
}

}  // namespace testsupport
