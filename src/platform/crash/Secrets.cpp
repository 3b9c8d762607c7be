#include "platform/crash/Secrets.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/sysutils/Win1252.h"

namespace crash {

namespace {

// An immutable set of byte patterns. The fatal-signal path reads the current set through an atomic
// pointer, so a set is never freed once published (there are only a handful of registrations).
struct SecretSet {
  std::vector<std::string> texts;     // UTF-8 forms, longest first, for text scrubbing
  std::vector<std::string> patterns;  // every in-memory form
  std::size_t longest = 0;
};

std::mutex g_mutex;
std::atomic<const SecretSet*> g_current{nullptr};
// Every set ever published, held to the end of the process (never destroyed, as a signal may come
// while the program ends), so that a leak checker sees them kept rather than lost.
std::vector<const SecretSet*>& Published() {
  static auto* sets = new std::vector<const SecretSet*>;
  return *sets;
}

void AddPattern(std::vector<std::string>& patterns, const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  std::string p(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(std::move(p));
}

void Publish(const QString& secret) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const SecretSet* old = g_current.load();
  auto* next = new SecretSet(old ? *old : SecretSet());
  const QByteArray utf8 = secret.toUtf8();
  const std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (std::find(next->texts.begin(), next->texts.end(), text) != next->texts.end()) {
    delete next;
    return;
  }
  next->texts.push_back(text);
  std::sort(next->texts.begin(), next->texts.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  AddPattern(next->patterns, utf8);
  if (sysutils::FirstNonWin1252(secret) < 0) AddPattern(next->patterns, sysutils::ToWin1252(secret));
  AddPattern(next->patterns, QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2));
  next->longest = 0;
  for (const auto& p : next->patterns) next->longest = std::max(next->longest, p.size());
  Published().push_back(next);
  g_current.store(next);
}

}  // namespace

void RegisterSecret(const QString& secret) {
  if (!secret.isEmpty()) Publish(secret);
}

void RegisterEnvironmentSecrets() {
  const char* value = std::getenv(kSmtpPasswordVariable);
  if (value && *value) RegisterSecret(QString::fromLocal8Bit(value));
}

void ScrubText(std::string& text) {
  const SecretSet* set = g_current.load();
  if (!set) return;
  for (const auto& secret : set->texts) {
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
      text.replace(pos, secret.size(), kSecretMask);
      pos += std::strlen(kSecretMask);
    }
  }
}

QString ScrubText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::string s(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  ScrubText(s);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::size_t LongestSecretBytes() {
  const SecretSet* set = g_current.load();
  return set ? set->longest : 0;
}

void MaskSecretBytes(unsigned char* data, const bool* unreadable, bool* masked, std::size_t size) {
  const SecretSet* set = g_current.load();
  if (!set) return;
  // A byte masked for one pattern still matches another, so that overlapping secrets are masked
  // whole.
  for (const auto& pattern : set->patterns) {
    const std::size_t n = pattern.size();
    if (n == 0 || n > size) continue;
    for (std::size_t i = 0; i + n <= size; ++i) {
      bool match = true;
      bool anyClear = false;
      for (std::size_t k = 0; k < n && match; ++k) {
        if (unreadable && unreadable[i + k]) match = false;
        else if (masked[i + k]) continue;
        else if (data[i + k] != static_cast<unsigned char>(pattern[k])) match = false;
        else anyClear = true;
      }
      if (!match || !anyClear) continue;
      for (std::size_t k = 0; k < n; ++k) {
        data[i + k] = '*';
        masked[i + k] = true;
      }
    }
  }
}

}  // namespace crash
