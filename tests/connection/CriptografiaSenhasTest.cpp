// The password decoder: the stored form's line and byte rules, the key setting, the Windows-1252
// texts, and the encoder as its exact inverse.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "connection/UClassCriptografiaSenhas.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"

namespace {

// The expected bytes in this file depend on the character codes of this key. The first three are
// 53, 56 and 52, so 'a' (97) is stored as 150.
const QByteArray kDefaultKey("58463951");

// Base64 of raw bytes, written by hand in the cases below.
QByteArray B64(std::initializer_list<int> bytes) {
  QByteArray b;
  for (int v : bytes) b.append(static_cast<char>(v));
  return b.toBase64();
}

// "abc" and "xy" shifted by the default key: a+'5', b+'8', c+'4'; x+'5', y+'8'.
#define ABC 150, 154, 151
// Macros rather than arrays, so that they expand in place inside a longer byte list such as
// B64({ABC, 13, XY}).
#define XY 173, 177

class CriptografiaSenhas : public testing::Test {
 protected:
  // The key is shared by the whole process, not held by the decoder. It is set before and after
  // each test so that no test depends on the one that ran before it.
  void SetUp() override { DefinirChaveCriptografia(QString::fromLatin1(kDefaultKey)); }
  void TearDown() override {
    DefinirChaveCriptografia(QString::fromLatin1(kDefaultKey));
    // A test may have pointed this at a temporary folder that is deleted when the test ends.
    sysutils::SetExecutableDirOverride(QString());
  }
  TCriptografiaSenha decoder{nullptr};
};

}  // namespace

// The key is passed in here, so these cases do not depend on the key in use. Line ends and byte 0
// are recognised in the stored bytes, before the key is subtracted, and each line comes out closed
// by CR LF even if it was stored without one. Text that is not strict Base64 gives an empty
// result, not an exception.
TEST_F(CriptografiaSenhas, DecifrarTextoFollowsTheLineAndByteRules) {
  // In the wrapping case the stored 3 minus 53 is -50, which modulo 256 is 206, or 0xCE. In the
  // short-key case the key bytes 1 and 2 are used up after two characters, so the third is again
  // shifted by 1.
  struct Case {
    const char* what;
    QByteArray stored;
    QByteArray key;
    QByteArray result;
  } cases[] = {
      {"empty text", "", kDefaultKey, ""},
      {"one line without CR LF", B64({ABC}), kDefaultKey, "abc\r\n"},
      {"one line with CR LF", B64({ABC, 13, 10}), kDefaultKey, "abc\r\n"},
      {"key starts again on each line", B64({ABC, 13, 10, XY, 13, 10}), kDefaultKey, "abc\r\nxy\r\n"},
      {"lone CR", B64({ABC, 13, XY}), kDefaultKey, "abc\r\nxy\r\n"},
      {"lone LF", B64({ABC, 10, XY}), kDefaultKey, "abc\r\nxy\r\n"},
      {"LF CR is two line ends", B64({ABC, 10, 13, XY}), kDefaultKey, "abc\r\n\r\nxy\r\n"},
      {"CR CR is two line ends", B64({ABC, 13, 13, XY}), kDefaultKey, "abc\r\n\r\nxy\r\n"},
      {"empty line kept", B64({ABC, 13, 10, 13, 10, XY}), kDefaultKey, "abc\r\n\r\nxy\r\n"},
      {"byte 0 ends the text", B64({ABC, 0, XY}), kDefaultKey, "abc\r\n"},
      {"byte 0 inside a line", B64({150, 154, 0, 151}), kDefaultKey, "ab\r\n"},
      {"byte 0 first", B64({0, 150}), kDefaultKey, ""},
      {"only a line end", B64({13, 10}), kDefaultKey, "\r\n"},
      {"subtraction wraps modulo 256", B64({3}), kDefaultKey, "\xCE\r\n"},
      {"empty key changes nothing", B64({'a', 'b', 'c'}), "", "abc\r\n"},
      {"key shorter than the line repeats", B64({'a' + 1, 'b' + 2, 'c' + 1}), "\x01\x02", "abc\r\n"},
      {"length not a multiple of four", "lpqXlw=", kDefaultKey, ""},
      {"missing padding",
       "lpqX"
       "lw",
       kDefaultKey, ""},
      {"character outside the alphabet", "lp*X", kDefaultKey, ""},
      {"line break inside", "lpqX\r\nlw==", kDefaultKey, ""},
      {"trailing line break", "lpqX\n", kDefaultKey, ""},
      {"padding in the middle", "lw==lpqX", kDefaultKey, ""},
      {"three padding characters", "l===", kDefaultKey, ""},
      {"data after padding", "lw=A", kDefaultKey, ""},
      {"URL-safe alphabet", "-_-_", kDefaultKey, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TCriptografiaSenha::DecifrarTexto(c.stored, c.key), c.result) << c.what;
}

// Only the last CR LF is dropped; those between lines belong to the password. Mode 1 then removes
// five leading characters, and a text of five or fewer leaves an empty password.
TEST_F(CriptografiaSenhas, DescriptografarSenhaDropsTheClosingLineEndAndTheModePrefix) {
  // The mode 1 case stores "12345ab", where the key runs on through the prefix: 'a' is the sixth
  // character and so is shifted by 57, the sixth key byte. In the Windows-1252 case 0xE7 + 56 is
  // 287, stored as 31. In the split case the stored 10 ends an empty first line, and 153 minus 53,
  // the first key byte again, is 100, a 'd'.
  struct Case {
    const char* what;
    QByteArray stored;
    int mode;
    QString password;
  } cases[] = {
      {"empty text", "", 0, QString()},
      {"one line", B64({ABC}), 0, QStringLiteral("abc")},
      {"one line with CR LF", B64({ABC, 13, 10}), 0, QStringLiteral("abc")},
      {"two lines", B64({ABC, 10, XY}), 0, QStringLiteral("abc\r\nxy")},
      {"cut at byte 0", B64({ABC, 0, XY}), 0, QStringLiteral("abc")},
      {"not Base64", "senha", 0, QString()},
      {"mode 1 drops five characters", B64({'1' + 53, '2' + 56, '3' + 52, '4' + 54, '5' + 51, 'a' + 57, 'b' + 53}), 1,
       QStringLiteral("ab")},
      {"mode 1 on five characters", B64({'1' + 53, '2' + 56, '3' + 52, '4' + 54, '5' + 51}), 1, QString()},
      {"mode 1 on four characters", B64({'1' + 53, '2' + 56, '3' + 52, '4' + 54}), 1, QString()},
      {"any other mode keeps them", B64({ABC}), 2, QStringLiteral("abc")},
      // Bytes are Windows-1252: 0x80 + '5' stored gives the euro sign back.
      {"Windows-1252 bytes", B64({0x80 + 53, 0xE7 + 56 - 256, 0xE3 + 52 - 256}), 0, QStringLiteral("€çã")},
      // 0xD5 ('Õ') + '5' is 10: the stored form splits the line there and the key starts again.
      {"an encoded 10 splits the password", B64({10, 'a' + 56}), 0, QStringLiteral("\r\nd")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decoder.DescriptografarSenha(QString::fromLatin1(c.stored), c.mode), c.password) << c.what;
  // A stored text with a character Windows-1252 lacks cannot come from Windows.
  EXPECT_EQ(decoder.DescriptografarSenha(QStringLiteral("lpqX") + QChar(0x0100), 0), QString());
}

TEST_F(CriptografiaSenhas, AnEmptyKeyLeavesTheBytesAlone) {
  // With no key nothing is subtracted, yet the line rules still apply and the closing CR LF is
  // dropped.
  DefinirChaveCriptografia(QString());
  EXPECT_EQ(decoder.DescriptografarSenha(QString::fromLatin1(QByteArray("abc\r\n").toBase64()), 0),
            QStringLiteral("abc"));
}

TEST_F(CriptografiaSenhas, TheKeyComesFromTheSettingsFileBesideTheExecutable) {
  QTemporaryDir dir;
  sysutils::SetExecutableDirOverride(dir.path());
  // The file object closes when the lambda returns, so the text is on disk before the key is
  // loaded. Truncating removes what the step before wrote.
  auto settings = [&](const QByteArray& text) {
    QFile f(dir.filePath(QStringLiteral("zorv-regras.ini")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
  };
  // Another key is set first, so finding the default afterwards proves that loading put it back
  // and did not merely leave the key alone.
  DefinirChaveCriptografia(QStringLiteral("outra"));
  CarregarChaveCriptografia();  // no file at all
  EXPECT_EQ(ChaveCriptografia(), kDefaultKey);

  settings("[General]\nOutra=1\n");
  CarregarChaveCriptografia();
  EXPECT_EQ(ChaveCriptografia(), kDefaultKey);

  // The file is read as UTF-8: its two bytes C3 A3 become the single key byte E3. The entry is
  // found without a section header, and the space inside the value is kept.
  settings("ChaveCriptografia=S\xC3\xA3o 42\n");
  CarregarChaveCriptografia();
  EXPECT_EQ(ChaveCriptografia(), QByteArray("S\xE3o 42"));  // Windows-1252 bytes

  // These two bytes are the UTF-8 form of U+0100, a letter that Windows-1252 lacks.
  settings("ChaveCriptografia=\xC4\x80\n");
  try {
    CarregarChaveCriptografia();
    // FAIL returns from the test and throws nothing, so the handler below cannot hide it.
    FAIL() << "accepted a key Windows-1252 cannot hold";
  } catch (const sysutils::EConvertError& e) {
    // The message must name the full path, so that the user knows which file to correct.
    EXPECT_TRUE(e.Message().contains(dir.filePath(QStringLiteral("zorv-regras.ini")))) << e.what();
  }
}

TEST_F(CriptografiaSenhas, EncodedPasswordsDecodeBackExactly) {
  // Each of these keeps to the encoder's rule for line breaks: CR LF may stand at the start or
  // between lines, but not at the end.
  const QString passwords[] = {QString(),
                               QStringLiteral("masterkey"),
                               QStringLiteral("São Paulo € 2024!"),
                               QStringLiteral("linha um\r\nlinha dois"),
                               QStringLiteral("\r\ncomeça com linha vazia"),
                               QStringLiteral("a\r\n\r\nb")};
  // Covers a key of digits, no key, and one with spaces and an accented letter. fromLatin1 makes
  // one character of each byte, so that letter's two UTF-8 bytes count as two key characters.
  for (const QByteArray& key : {kDefaultKey, QByteArray(), QByteArray("chave com espaços")}) {
    DefinirChaveCriptografia(QString::fromLatin1(key));
    for (const QString& p : passwords) {
      const QString stored = decoder.CriptografarSenha(p, 0);
      EXPECT_EQ(decoder.DescriptografarSenha(stored, 0), p) << p.toStdString() << " key " << key.toStdString();
      // The prefix is given here so that it can be checked: reading the same text in mode 0 shows
      // it in front of the password.
      const QString stored1 = decoder.CriptografarSenha(p, 1, QStringLiteral("12345"));
      EXPECT_EQ(decoder.DescriptografarSenha(stored1, 1), p) << p.toStdString();
      EXPECT_EQ(decoder.DescriptografarSenha(stored1, 0), QStringLiteral("12345") + p);
      EXPECT_EQ(decoder.DescriptografarSenha(decoder.CriptografarSenha(p, 1), 1), p);  // random prefix
    }
  }
  // The loop leaves its last key set, and the exact bytes compared next hold only for the default
  // one.
  DefinirChaveCriptografia(QString::fromLatin1(kDefaultKey));
  // The encoder closes the last line with CR LF too, which the decoder later drops.
  EXPECT_EQ(decoder.CriptografarSenha(QStringLiteral("abc"), 0), QString::fromLatin1(B64({ABC, 13, 10})));

  // Random passwords over every byte: encoded exactly, or refused.
  QRandomGenerator random(20240601);
  int encoded = 0;
  for (int n = 0; n < 2000; ++n) {
    QByteArray bytes;
    // The upper bounds are exclusive: 1 to 23 characters with codes from 1 to 255. Code 0 is left
    // out because the encoder refuses it.
    const int length = random.bounded(1, 24);
    for (int i = 0; i < length; ++i) bytes.append(static_cast<char>(random.bounded(1, 256)));
    const QString password = QString::fromLatin1(bytes);
    try {
      const QString stored = decoder.CriptografarSenha(password, 0);
      // Stops at the first mismatch and prints the bytes in hex, as many of them are not
      // printable.
      ASSERT_EQ(decoder.DescriptografarSenha(stored, 0), password) << bytes.toHex().toStdString();
      ++encoded;
    } catch (const sysutils::EConvertError&) {
    }
  }
  // A refusal counts as a correct outcome above, so an encoder that refused everything would pass
  // the loop. This demands that more than 100 of the 2000 really made the round trip.
  EXPECT_GT(encoded, 100);
}

TEST_F(CriptografiaSenhas, RefusesPasswordsTheStoredFormCannotGiveBack) {
  // A lone CR or LF would come back as CR LF, and a closing CR LF would be lost. A shifted
  // character fails when it lands on a control byte: 256 wraps to 0, which ends the text, and 269
  // wraps to 13, which ends the line. Whether a character is refused therefore depends on its
  // position, which the message counts from 1.
  struct Case {
    QString password;
    const char* message;
  } cases[] = {
      {QStringLiteral("a\nb"), "A senha só pode ter quebras de linha CR LF entre duas linhas"},
      {QStringLiteral("a\rb"), "A senha só pode ter quebras de linha CR LF entre duas linhas"},
      {QStringLiteral("abc\r\n"), "A senha só pode ter quebras de linha CR LF entre duas linhas"},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "A senha contém o caractere de código 0"},
      {QStringLiteral("Ë"), "O caractere 'Ë' na posição 1 da senha não volta intacto"},   // 0xCB + '5' = 256
      {QStringLiteral("xÕ"), "O caractere 'Õ' na posição 2 da senha não volta intacto"},  // 0xD5 + '8' = 269
      {QStringLiteral("Ā"), "A senha contém o caractere 'Ā'"},
  };
  for (const Case& c : cases) {
    try {
      decoder.CriptografarSenha(c.password, 0);
      // Unlike FAIL, this lets the remaining cases run.
      ADD_FAILURE() << "accepted " << c.password.toStdString();
    } catch (const sysutils::EConvertError& e) {
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.message))) << e.what();
    }
  }
  // Decoding in mode 1 drops five characters whatever they are, so with a prefix of three, "123x"
  // would read back as an empty password.
  EXPECT_THROW(decoder.CriptografarSenha(QStringLiteral("x"), 1, QStringLiteral("123")), sysutils::EConvertError);
}
