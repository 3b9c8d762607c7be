#pragma once
// Base64 with the standard alphabet of RFC 4648. Decoding is strict: the text must be whole
// groups of four characters of the alphabet, with "=" only as padding of the last group; anything
// else (line breaks, blanks, a missing or misplaced "=", a fourth "=") is refused. Bits below the
// padding that are not zero are ignored, as most encoders never set them.
#include <QByteArray>

namespace sysutils {

// False when the text is not well-formed; `out` is then empty.
bool DecodeBase64(const QByteArray& text, QByteArray& out);
QByteArray EncodeBase64(const QByteArray& bytes);

}  // namespace sysutils
