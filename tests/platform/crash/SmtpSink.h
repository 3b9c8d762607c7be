#pragma once
// A small SMTP server on loopback for the mail tests: it speaks EHLO, MAIL, RCPT, DATA and QUIT,
// offers neither STARTTLS nor AUTH, and keeps the message it receives.
#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace crashtest {

class SmtpSink {
 public:
  // With `holdData`, the answer to the end of DATA waits for ReleaseData().
  explicit SmtpSink(bool holdData = false);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int Port() const { return port_; }
  bool DataReceived() const { return dataReceived_.load(); }
  bool Finished() const { return finished_.load(); }
  void ReleaseData();
  QByteArray Message() const;
  QStringList Commands() const;

  // A loopback port with nothing listening on it.
  static int ClosedPort();

 private:
  void Serve();
  int listenFd_ = -1;
  int port_ = 0;
  bool holdData_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dataReceived_{false};
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  QByteArray message_;
  QStringList commands_;
};

// A mail as the sink received it, with its MIME parts decoded.
struct MimePart {
  QByteArray contentType;
  QByteArray fileName;
  QByteArray body;  // decoded
};
struct ParsedMail {
  QByteArray subject;
  QList<MimePart> parts;
};
ParsedMail ParseMail(const QByteArray& raw);

}  // namespace crashtest
