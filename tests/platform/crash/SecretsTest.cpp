// Secrets in memory dumps: masked in every encoding they may have in memory, even when the dump
// window cuts them.
#include <QByteArray>
#include <cstring>

#include "CrashFixture.h"
#include "platform/crash/MachineState.h"
#include "platform/crash/Secrets.h"
#include "platform/sysutils/Win1252.h"

namespace {

struct DumpCase {
  const char* name;
  QByteArray (*encode)(const QString&);
  int windowStartInSecret;  // the dump starts this many bytes into the secret (0: it lies inside)
};

QByteArray Utf8(const QString& s) { return s.toUtf8(); }
QByteArray Win1252(const QString& s) { return sysutils::ToWin1252(s); }
QByteArray Utf16(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }

class MemoryDump : public testing::TestWithParam<DumpCase> {};

TEST_P(MemoryDump, MasksTheRegisteredSecret) {
  const QString secret = QStringLiteral("Açúcar#2024");
  crash::RegisterSecret(secret);
  const QByteArray encoded = GetParam().encode(secret);
  alignas(16) char buffer[512];
  std::memset(buffer, '.', sizeof buffer);
  const int at = 192;
  std::memcpy(buffer + at, encoded.constData(), static_cast<size_t>(encoded.size()));

  char text[16384];
  crash::TFixedWriter out(text, sizeof text);
  const int skip = GetParam().windowStartInSecret;
  const auto address = reinterpret_cast<std::uintptr_t>(buffer + at + skip);
  // With a cut secret the window begins (16-byte aligned) inside it.
  crash::FormatMemoryAround("Teste", address, skip ? 0 : 64, 96, out);
  const QString report = QString::fromUtf8(out.Data());
  const QByteArray dumped = crashtest::DumpedBytes(report);
  ASSERT_GE(dumped.size(), 96);
  EXPECT_TRUE(report.contains(QStringLiteral("**")));
  // Not the whole secret, and not the tail a cut window would show.
  EXPECT_FALSE(dumped.contains(encoded));
  EXPECT_FALSE(dumped.contains(encoded.mid(skip + 2 * (skip > 0), 4)));
}

INSTANTIATE_TEST_SUITE_P(Encodings, MemoryDump,
                         testing::Values(DumpCase{"Utf8", Utf8, 0}, DumpCase{"Win1252", Win1252, 0},
                                         DumpCase{"Utf16", Utf16, 0}, DumpCase{"Utf8Cortado", Utf8, 5},
                                         DumpCase{"Utf16Cortado", Utf16, 9}),
                         [](const testing::TestParamInfo<DumpCase>& info) { return std::string(info.param.name); });

}  // namespace
