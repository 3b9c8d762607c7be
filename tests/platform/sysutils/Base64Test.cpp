/*
 * Checks that the decoder restores the exact bytes from correctly padded text and refuses each
 * malformed form listed, leaving the output empty.
 */
#include <gtest/gtest.h>

#include "platform/sysutils/Base64.h"

using sysutils::DecodeBase64;

TEST(Base64, DecodesWellFormedTextOfEveryLength) {
  QByteArray all;
  for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
  for (int length = 0; length <= 256; ++length) {
    const QByteArray bytes = all.left(length);
    // Filled beforehand, so a decoder that appended, or left the output alone at length 0, would
    // fail.
    QByteArray out("x");
    ASSERT_TRUE(DecodeBase64(bytes.toBase64(), out)) << length;
    ASSERT_EQ(out, bytes) << length;
  }
  QByteArray out;
  // Q is 010000 and R is 010001: the first eight bits, 01000001, are "A", and the last four, 0001,
  // are dropped.
  EXPECT_TRUE(DecodeBase64("QR==", out));  // bits under the padding are ignored
  EXPECT_EQ(out, QByteArray("A"));
}

TEST(Base64, RefusesEverythingElse) {
  const QByteArray bad[] = {"Q",
                            "QQ",
                            "QQ=",
                            "QQ==\n",
                            " QQ==",
                            "QQ==QQ==",
                            "Q===",
                            "====",
                            "QQ=A",
                            "Q=Q=",
                            "QQ-_",
                            "QQ\xC3\xA7",
                            QByteArray("QQ\0=", 4),
                            "QUJD\r\nREVG"};
  for (const QByteArray& text : bad) {
    QByteArray out("x");
    EXPECT_FALSE(DecodeBase64(text, out)) << text.toStdString();
    EXPECT_TRUE(out.isEmpty()) << text.toStdString();
  }
}
