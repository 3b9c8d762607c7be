#pragma once
// Conversion between Qt strings and the bytes of the connection character set. A character the
// set cannot hold raises EConvertError naming it; nothing becomes a silent "?".
#include <QByteArray>
#include <QString>

namespace driver {

class TextCodec {
 public:
  enum class Kind { Win1252, Latin1, Utf8 };

  // WIN1252 (also for an empty name and NONE: the bytes of the Windows code page), ISO8859_1,
  // UTF8 / UNICODE_FSS. Raises EDatabaseError for any other name.
  static TextCodec ForCharSet(const QString& name);
  TextCodec() = default;
  explicit TextCodec(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  QString Name() const;
  // The most bytes one character takes.
  int MaxBytesPerChar() const { return kind_ == Kind::Utf8 ? 4 : 1; }

  QString Decode(const char* data, int size) const;
  QString Decode(const QByteArray& bytes) const { return Decode(bytes.constData(), bytes.size()); }
  QByteArray Encode(const QString& text) const;
  // Appends the text of `size` bytes in this set to `out` as UTF-8, without a QString between.
  void AppendUtf8(const char* data, int size, QByteArray& out) const;

 private:
  Kind kind_ = Kind::Win1252;
};

}  // namespace driver
