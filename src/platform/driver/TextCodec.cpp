#include "platform/driver/TextCodec.h"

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

// The characters of the 256 bytes of a single-byte set, found once.
struct ByteTable {
  char16_t chars[256];
  explicit ByteTable(TextCodec::Kind kind) {
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    const QString text = kind == TextCodec::Kind::Win1252 ? sysutils::FromWin1252(bytes, 256) : QString::fromLatin1(bytes, 256);
    for (int b = 0; b < 256; ++b) chars[b] = text[b].unicode();
  }
};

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

void TextCodec::DecodeInto(const char* data, int size, QString& out) const {
  if (kind_ == Kind::Utf8) {
    out = QString::fromUtf8(data, size);
    return;
  }
  static const ByteTable win1252(Kind::Win1252);
  static const ByteTable latin1(Kind::Latin1);
  const char16_t* table = kind_ == Kind::Win1252 ? win1252.chars : latin1.chars;
  out.resize(size);
  char16_t* p = reinterpret_cast<char16_t*>(out.data());
  for (int i = 0; i < size; ++i) p[i] = table[static_cast<unsigned char>(data[i])];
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
