#pragma once
// Windows-1252 text, the single-byte code page in which the Windows tool keeps the texts of its
// binary data packets (Brazilian Windows installations use it as their ANSI code page), against
// the UTF-8 that our rows keep. The five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D)
// stand for the control characters of the same number, as Windows converts them, so that every
// byte string reads and writes back unchanged.
#include <cstddef>
#include <cstdint>

namespace dataset::cp1252 {

// Bytes of the UTF-8 form of `n` Windows-1252 bytes.
size_t Utf8Length(const char* in, size_t n);
// Writes the UTF-8 form to `out`, which has room for Utf8Length bytes, and answers the end of what
// was written.
char* ToUtf8(const char* in, size_t n, char* out);

// Writes the Windows-1252 form of valid UTF-8 text to `out`, which has room for `n` bytes (the form
// is never longer), and answers the end of what was written, or nullptr when a character has no
// byte in that code page.
char* FromUtf8(const char* utf8, size_t n, char* out);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int ByteOf(char32_t c);

}  // namespace dataset::cp1252
