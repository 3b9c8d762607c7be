/*
 * Runs one SMTP conversation on a background thread and takes received mail apart for assertions.
 * The constructor opens the listening socket and starts Serve, which accepts a single client,
 * records its command lines and stores the message text. The test thread reads the results as
 * copies taken under mutex_ and follows progress through atomic flags. ParseMail needs no server:
 * it splits raw text into a subject and MIME parts.
 */
#include "SmtpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <cstring>
#include <QRegularExpression>

namespace crashtest {

namespace {

int ListenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below, so sinks do not
  // compete for a fixed number.
  addr.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

bool SendText(int fd, const char* text) {
  const std::size_t n = std::strlen(text);
  // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE, which
  // would end the test process.
  return ::send(fd, text, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

}  // namespace

SmtpSink::SmtpSink(bool holdData) : holdData_(holdData) {
  listenFd_ = ListenOnLoopback(&port_);
  // Started in the body, not in the initialiser list, because Serve uses members declared after
  // thread_ and needs listenFd_ to be set.
  thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
  // stop_ goes first so that Serve, once woken from a held DATA, leaves its loop. The listening
  // socket is closed only after the join, since Serve polls it.
  stop_ = true;
  ReleaseData();
  thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void SmtpSink::ReleaseData() {
  std::lock_guard<std::mutex> lock(mutex_);
  release_ = true;
  released_.notify_all();
}

QByteArray SmtpSink::Message() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return message_;
}

QStringList SmtpSink::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

int SmtpSink::ClosedPort() {
  int port = 0;
  const int fd = ListenOnLoopback(&port);
  ::close(fd);
  return port;
}

void SmtpSink::Serve() {
  int client = -1;
  while (!stop_ && client < 0) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms timeout bounds how long a set stop_ goes unnoticed. poll ignores a negative
    // descriptor, so after a failed listen the loop idles until the destructor runs.
    if (::poll(&p, 1, 50) > 0) client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (client < 0) return;
  SendText(client, "220 sink ESMTP\r\n");
  QByteArray buffer;
  bool inData = false;
  QByteArray data;
  while (!stop_) {
    // Complete lines are taken from the buffer before more is read, so several lines in one chunk
    // and one line split over two chunks are handled alike.
    const int eol = buffer.indexOf("\r\n");
    if (eol < 0) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<int>(n));
      continue;
    }
    const QByteArray line = buffer.left(eol);
    buffer.remove(0, eol + 2);
    if (inData) {
      if (line == ".") {
        inData = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          message_ = data;
        }
        // Set after message_ is stored, so a test that sees DataReceived() can read Message() even
        // while the reply is held.
        dataReceived_ = true;
        if (holdData_) {
          std::unique_lock<std::mutex> lock(mutex_);
          // release_ stays true once set, so a ReleaseData() that came before this wait is not
          // lost.
          released_.wait(lock, [this] { return release_; });
        }
        SendText(client, "250 OK mensagem aceita\r\n");
      } else {
        // Dot-stuffing: a leading dot was doubled by the client.
        data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_ << QString::fromUtf8(line);
    }
    const QByteArray verb = line.left(4).toUpper();
    if (verb == "EHLO" || verb == "HELO") {
      SendText(client, "250-sink\r\n250 8BITMIME\r\n");
    } else if (verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
      SendText(client, "250 OK\r\n");
    } else if (verb == "DATA") {
      inData = true;
      data.clear();
      SendText(client, "354 continue\r\n");
    } else if (verb == "QUIT") {
      SendText(client, "221 bye\r\n");
      break;
    } else {
      SendText(client, "502 not implemented\r\n");
    }
  }
  ::close(client);
  finished_ = true;
}

namespace {

// Headers of one entity (unfolded), names in lower case, and its body.
QList<QPair<QByteArray, QByteArray>> Headers(const QByteArray& entity, QByteArray* body) {
  const int split = entity.indexOf("\r\n\r\n");
  const QByteArray head = split < 0 ? entity : entity.left(split);
  *body = split < 0 ? QByteArray() : entity.mid(split + 4);
  QList<QPair<QByteArray, QByteArray>> out;
  for (const QByteArray& line : head.split('\n')) {
    const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
    if ((l.startsWith(' ') || l.startsWith('\t')) && !out.isEmpty()) {
      // A folded line joins the previous value with one space: "a: b" followed by "  c" gives "b
      // c".
      out.last().second += ' ' + l.trimmed();
      continue;
    }
    const int colon = l.indexOf(':');
    if (colon > 0) out.append({l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed()});
  }
  return out;
}

// Returns the first match, or an empty array. Headers stores names in lower case, so the name
// asked for must be lower case too.
QByteArray Header(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first == name) return h.second;
  return {};
}

QByteArray Parameter(const QByteArray& value, const QByteArray& name) {
  const QRegularExpression re(QStringLiteral("%1=\"?([^\";]+)\"?").arg(QString::fromLatin1(name)));
  const auto m = re.match(QString::fromLatin1(value));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

}  // namespace

ParsedMail ParseMail(const QByteArray& raw) {
  ParsedMail mail;
  QByteArray body;
  const auto headers = Headers(raw, &body);
  mail.subject = Header(headers, "subject");
  const QByteArray boundary = Parameter(Header(headers, "content-type"), "boundary");
  if (boundary.isEmpty()) return mail;
  const QList<QByteArray> chunks = body.split('\n');
  QByteArray current;
  bool inPart = false;
  auto finish = [&] {
    if (!inPart) return;
    QByteArray partBody;
    const auto h = Headers(current, &partBody);
    MimePart part;
    part.contentType = Header(h, "content-type");
    part.fileName = Parameter(Header(h, "content-disposition"), "filename");
    // fromBase64 skips characters outside its alphabet, so the line breaks in the encoded text
    // need not be removed first.
    if (Header(h, "content-transfer-encoding").toLower() == "base64") partBody = QByteArray::fromBase64(partBody);
    part.body = partBody;
    mail.parts.append(part);
  };
  for (const QByteArray& rawLine : chunks) {
    const QByteArray line = rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine;
    if (line == "--" + boundary || line == "--" + boundary + "--") {
      // A part is stored when the next boundary line arrives. The closing one leaves inPart false,
      // so text before the first boundary and after the last is dropped.
      finish();
      current.clear();
      inPart = line == "--" + boundary;
      continue;
    }
    if (inPart) current += line + "\r\n";
  }
  return mail;
}

}  // namespace crashtest
