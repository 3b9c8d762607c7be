#include "platform/driver/TextCodec.h"

#include <cstring>

#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

namespace driver {

TextCodec TextCodec::ForCharSet(const QString& name) {
  const QString n = name.trimmed().toUpper();
  if (n.isEmpty() || n == QLatin1String("WIN1252") || n == QLatin1String("NONE")) return TextCodec(Kind::Win1252);
  if (n == QLatin1String("ISO8859_1")) return TextCodec(Kind::Latin1);
  if (n == QLatin1String("UTF8") || n == QLatin1String("UNICODE_FSS")) return TextCodec(Kind::Utf8);
  throw sysutils::EDatabaseError(
      QStringLiteral("Conjunto de caracteres não suportado: '%1' (use WIN1252, ISO8859_1 ou UTF8)").arg(name));
}

QString TextCodec::Name() const {
  switch (kind_) {
    case Kind::Win1252: return QStringLiteral("WIN1252");
    case Kind::Latin1: return QStringLiteral("ISO8859_1");
    case Kind::Utf8: return QStringLiteral("UTF8");
  }
  return QString();
}

QString TextCodec::Decode(const char* data, int size) const {
  switch (kind_) {
    case Kind::Win1252: return sysutils::FromWin1252(data, size);
    case Kind::Latin1: return QString::fromLatin1(data, size);
    case Kind::Utf8: return QString::fromUtf8(data, size);
  }
  return QString();
}

namespace {

// UTF-8 of the characters of the bytes 0x80..0xFF of one set, found once.
struct HighBytes {
  char bytes[128][3];
  unsigned char length[128];
  explicit HighBytes(TextCodec::Kind kind) {
    for (int b = 0; b < 128; ++b) {
      const char c = static_cast<char>(0x80 + b);
      const QByteArray utf8 = (kind == TextCodec::Kind::Win1252 ? sysutils::FromWin1252(&c, 1) : QString(QChar(char16_t(0x80 + b)))).toUtf8();
      length[b] = static_cast<unsigned char>(utf8.size());
      std::memcpy(bytes[b], utf8.constData(), static_cast<size_t>(utf8.size()));
    }
  }
};

void AppendSingleByte(const HighBytes& high, const char* data, int size, QByteArray& out) {
  const qsizetype start = out.size();
  out.resize(start + qsizetype(size) * 3);
  char* p = out.data() + start;
  for (int i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b < 0x80) {
      *p++ = static_cast<char>(b);
    } else {
      const int n = high.length[b - 0x80];
      std::memcpy(p, high.bytes[b - 0x80], static_cast<size_t>(n));
      p += n;
    }
  }
  out.resize(p - out.constData());
}

[[noreturn]] void Refuse(const QString& text, int i, const QString& set) {
  char32_t cp = text[i].unicode();
  QString ch = text.mid(i, 1);
  if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
    ch = text.mid(i, 2);
  }
  throw sysutils::EConvertError(QStringLiteral("O caractere '%1' (U+%2) não pode ser gravado no conjunto de caracteres %3")
                                    .arg(ch, QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0')), set));
}
}  // namespace

void TextCodec::AppendUtf8(const char* data, int size, QByteArray& out) const {
  switch (kind_) {
    case Kind::Win1252: {
      static const HighBytes win1252(Kind::Win1252);
      AppendSingleByte(win1252, data, size, out);
      return;
    }
    case Kind::Latin1: {
      static const HighBytes latin1(Kind::Latin1);
      AppendSingleByte(latin1, data, size, out);
      return;
    }
    case Kind::Utf8: out += Decode(data, size).toUtf8(); return;
  }
}

QByteArray TextCodec::Encode(const QString& text) const {
  switch (kind_) {
    case Kind::Win1252: return sysutils::ToWin1252(text);
    case Kind::Latin1: {
      for (int i = 0; i < text.size(); ++i)
        if (text[i].unicode() > 0xFF) Refuse(text, i, Name());
      return text.toLatin1();
    }
    case Kind::Utf8: {
      for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          ++i;
        } else if (c.isSurrogate()) {
          Refuse(text, i, Name());
        }
      }
      return text.toUtf8();
    }
  }
  return QByteArray();
}

}  // namespace driver
