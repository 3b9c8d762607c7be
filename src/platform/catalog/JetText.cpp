/*
 * Converts between QString and the stored bytes of Jet 4 text, in both the plain and the
 * compressed form.
 */
#include "platform/catalog/JetText.h"

namespace catalog {

QString DecodeJetText(const unsigned char* data, int size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    QString out;
    // Enough for any input, as each byte gives at most one character. FF FE 41 00 3A 04 gives "A"
    // and, after the switch, U+043A.
    out.reserve(size - 2);
    bool compressed = true;
    int i = 2;
    while (i < size) {
      if (data[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        out.append(QChar(char16_t(data[i])));
        ++i;
      } else if (i + 1 < size) {
        out.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
        i += 2;
      } else {
        break;  // an odd byte at the end holds no character
      }
    }
    return out;
  }
  QString out(size / 2, Qt::Uninitialized);
  QChar* p = out.data();
  for (int i = 0; i + 1 < size; i += 2) p[i / 2] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
  return out;
}

QByteArray EncodeJetText(const QString& text) {
  // The two marker bytes pay off from three characters on: "abc" takes 5 bytes instead of 6, while
  // two take 4 either way. One character outside U+0001..U+00FF makes the whole text plain.
  bool compressible = text.size() > 2;
  for (QChar c : text)
    if (c.unicode() == 0 || c.unicode() > 0xFF) compressible = false;
  QByteArray out;
  if (compressible) {
    out.reserve(text.size() + 2);
    out.append('\xFF').append('\xFE');
    for (QChar c : text) out.append(static_cast<char>(c.unicode()));
    return out;
  }
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append(static_cast<char>(c.unicode() >> 8));
  }
  return out;
}

int FirstNonBmp(const QString& text) {
  for (int i = 0; i < text.size(); ++i)
    if (text[i].isSurrogate()) return i;
  return -1;
}

}  // namespace catalog
