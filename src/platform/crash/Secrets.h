#pragma once
// Secrets that must never reach a crash report, the error box or a mail: passwords the program
// knows (stored and decoded catalogue passwords) and the SMTP password of the environment.
#include <QString>
#include <cstddef>
#include <string>

namespace crash {

// Name of the environment variable that holds the SMTP password for sending reports.
inline constexpr const char* kSmtpPasswordVariable = "ZORV_SMTP_SENHA";
// What a secret is replaced with.
inline constexpr const char* kSecretMask = "********";

// Adds a secret to scrub from everything the crash reporter writes. Empty texts are ignored.
// Thread-safe; the fatal-signal path reads the registered secrets without locking.
void RegisterSecret(const QString& secret);
// Registers the SMTP password of the environment, when set.
void RegisterEnvironmentSecrets();

// Replaces every registered secret in UTF-8 text.
void ScrubText(std::string& text);
QString ScrubText(const QString& text);

// Longest byte pattern of a registered secret (0 when none).
std::size_t LongestSecretBytes();
// Masks every byte of `data` that belongs to a secret in any of the encodings it may have in memory
// (UTF-8, Windows-1252, UTF-16): the byte becomes '*' and `masked[i]` true. `unreadable[i]` marks
// bytes that could not be read (they never match); it may be null. Async-signal-safe.
void MaskSecretBytes(unsigned char* data, const bool* unreadable, bool* masked, std::size_t size);

}  // namespace crash
