// The password decoder on any stored text and key: it never fails, and what it returns follows
// the stored form's rules. Also: whatever the encoder accepts decodes back to itself, and Base64
// decodes what it encodes.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "connection/UClassCriptografiaSenhas.h"
#include "platform/sysutils/Base64.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

#define CHECK(cond) \
  if (!(cond)) __builtin_trap()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: key length; second: mode; then the key, then the stored text.
  const size_t keyLength = data[0] % 16;
  const int mode = data[1] % 3;
  data += 2;
  size -= 2;
  if (keyLength > size) return 0;
  const QByteArray key(reinterpret_cast<const char*>(data), static_cast<qsizetype>(keyLength));
  const QByteArray stored(reinterpret_cast<const char*>(data + keyLength), static_cast<qsizetype>(size - keyLength));

  const QByteArray text = TCriptografiaSenha::DecifrarTexto(stored, key);
  // Unshifting may give any byte, a 0 or a line break too; only the closing CR LF is sure.
  CHECK(text.isEmpty() || text.endsWith("\r\n"));

  // The unit's key holds Windows-1252 bytes; every byte string is one.
  DefinirChaveCriptografia(sysutils::FromWin1252(key));
  TCriptografiaSenha decoder(nullptr);
  const QString password = decoder.DescriptografarSenha(sysutils::FromWin1252(stored), mode);
  CHECK(sysutils::FirstNonWin1252(password) < 0);

  // Encoding the stored bytes as a password: refused, or given back exactly.
  const QString plain = sysutils::FromWin1252(stored);
  try {
    const QString again = decoder.CriptografarSenha(plain, mode == 1 ? 1 : 0, QStringLiteral("ABCDE"));
    CHECK(decoder.DescriptografarSenha(again, mode == 1 ? 1 : 0) == plain);
  } catch (const sysutils::EConvertError&) {
  }

  QByteArray back;
  CHECK(sysutils::DecodeBase64(sysutils::EncodeBase64(stored), back) && back == stored);
  return 0;
}
