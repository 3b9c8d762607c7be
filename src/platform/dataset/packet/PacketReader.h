#pragma once
// What both packet readers share: the refusal of a file and a cursor that never reads past the
// bytes it was given.
#include <QString>
#include <QtEndian>
#include <cstddef>

namespace dataset {

// Raises EDBClient "Pacote de dados inválido no arquivo '<source>': <problem>."
[[noreturn]] void RefusePacket(const QString& source, const QString& problem);

class PacketReader {
 public:
  PacketReader(const char* data, size_t end, const QString& source) : data_(data), end_(end), source_(source) {}
  size_t Pos() const { return pos_; }
  size_t Left() const { return end_ - pos_; }
  const char* Here() const { return data_ + pos_; }
  // Running past the end means the packet lies about its own sizes.
  void Need(size_t n, const char* what) const {
    if (n > Left())
      RefusePacket(source_, QStringLiteral("%1 ultrapassa o fim do pacote (posição %2)").arg(QString::fromUtf8(what)).arg(pos_));
  }
  template <typename T>
  T Get(const char* what) {
    Need(sizeof(T), what);
    const T v = qFromLittleEndian<T>(data_ + pos_);
    pos_ += sizeof(T);
    return v;
  }
  const char* Take(size_t n, const char* what) {
    Need(n, what);
    const char* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  void Seek(size_t pos) { pos_ = pos; }
  const QString& Source() const { return source_; }

 private:
  const char* data_;
  size_t pos_ = 0;
  size_t end_;
  const QString& source_;
};

}  // namespace dataset
