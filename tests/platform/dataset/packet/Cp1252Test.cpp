// Windows-1252 text against UTF-8, checked against the code page as ICU knows it (through Qt): the
// block-wise paths for plain text must agree with it wherever the upper-half bytes fall, and never
// write past the room they are given.
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <random>

#include "platform/dataset/packet/Cp1252.h"

namespace {

constexpr char kCanary = '\x5A';

class Cp1252Text : public ::testing::Test {
 protected:
  void SetUp() override {
    // Debian's Qt converts through ICU, which has the code page; without it the reference is missing.
    ASSERT_TRUE(decoder_.isValid() && encoder_.isValid()) << "Qt has no Windows-1252 converter (built without ICU?)";
  }

  // Converts `bytes` both ways and compares with the reference.
  void Check(const QByteArray& bytes) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    const QByteArray expected = QString(decoder_.decode(bytes)).toUtf8();
    const size_t n = static_cast<size_t>(bytes.size());
    ASSERT_EQ(dataset::cp1252::Utf8Length(bytes.constData(), n), static_cast<size_t>(expected.size()));

    QByteArray out(expected.size() + 16, kCanary);
    char* end = dataset::cp1252::ToUtf8(bytes.constData(), n, out.data());
    ASSERT_EQ(end - out.constData(), expected.size());
    EXPECT_EQ(out.left(expected.size()), expected);
    EXPECT_EQ(out.mid(expected.size()), QByteArray(16, kCanary)) << "written past the room";

    // The room given back is that of the UTF-8 bytes.
    QByteArray back(expected.size() + 16, kCanary);
    end = dataset::cp1252::FromUtf8(expected.constData(), static_cast<size_t>(expected.size()), back.data());
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(end - back.constData(), bytes.size());
    EXPECT_EQ(back.left(bytes.size()), bytes);
    EXPECT_EQ(back.mid(expected.size()), QByteArray(16, kCanary)) << "written past the room";
  }

  QStringDecoder decoder_{"windows-1252"};
  QStringEncoder encoder_{"windows-1252"};
};

TEST_F(Cp1252Text, EveryUpperHalfByteAtEveryPlaceOfTextsUpToThreeBlocks) {
  for (int length = 1; length <= 48; ++length)
    for (int at = 0; at < length; ++at)
      for (int b = 0x80; b <= 0xFF; b += (length % 7) + 1) {
        QByteArray text(length, 'a');
        for (int i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 5 + length) % 26);
        text[at] = static_cast<char>(b);
        ASSERT_NO_FATAL_FAILURE(Check(text));
      }
}

TEST_F(Cp1252Text, PlainTextAndMixesOfAnyByte) {
  ASSERT_NO_FATAL_FAILURE(Check(QByteArray()));
  std::mt19937 random(1252);
  for (int round = 0; round < 3000; ++round) {
    const int length = static_cast<int>(random() % 80);
    const unsigned upperShare = random() % 4;  // none, some, half, most
    QByteArray text(length, ' ');
    for (int i = 0; i < length; ++i) {
      const bool upper = upperShare > 0 && random() % 4 < upperShare;
      text[i] = static_cast<char>(upper ? 0x80 + random() % 128 : 1 + random() % 127);
    }
    ASSERT_NO_FATAL_FAILURE(Check(text));
  }
}

TEST_F(Cp1252Text, AnyCharacterOutsideTheCodePageIsTold) {
  // U+0085 is a control character, not the byte 85 (an ellipsis in the code page).
  const QString outside[] = {QStringLiteral("Ω"), QStringLiteral("✓"), QStringLiteral("😀"), QStringLiteral("Ā"), QString(QChar(0x85))};
  for (const QString& c : outside)
    for (int at = 0; at <= 40; at += 3) {
      const QByteArray utf8 = (QString(at, QChar(u'x')) + c + QString(40 - at, QChar(u'é'))).toUtf8();
      QByteArray out(utf8.size(), '\0');
      EXPECT_EQ(dataset::cp1252::FromUtf8(utf8.constData(), static_cast<size_t>(utf8.size()), out.data()), nullptr)
          << utf8.toStdString();
    }
}

}  // namespace
