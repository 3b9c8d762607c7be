#include "connection/UClassCriptografiaSenhas.h"

#include <QRandomGenerator>
#include <vector>

#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Base64.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Win1252.h"

namespace {

const QByteArray kCrLf("\r\n", 2);
constexpr int kModePrefixLength = 5;

// Set before the toolkit starts and only read afterwards.
QByteArray& Key() {
  static QByteArray key("58463951");
  return key;
}

QByteArray KeyBytes(const QString& chave, const QString& origin) {
  const int bad = sysutils::FirstNonWin1252(chave);
  if (bad >= 0)
    throw sysutils::EConvertError(
        QStringLiteral("A chave ChaveCriptografia%1 contém o caractere '%2', que não existe no conjunto de "
                       "caracteres Windows-1252 das senhas gravadas.")
            .arg(origin, chave.mid(bad, 1)));
  return sysutils::ToWin1252(chave);
}

// Splits at CR, LF or CR LF; a byte 0 ends the text; a line end at the very end opens no new line.
std::vector<QByteArray> SplitLines(const QByteArray& text) {
  std::vector<QByteArray> lines;
  const char* p = text.constData();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && p[i] != '\0') {
    const qsizetype start = i;
    while (i < n && p[i] != '\0' && p[i] != '\r' && p[i] != '\n') ++i;
    lines.emplace_back(p + start, i - start);
    if (i < n && p[i] == '\r') {
      ++i;
      if (i < n && p[i] == '\n') ++i;
    } else if (i < n && p[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

QByteArray Shift(const QByteArray& line, const QByteArray& key, int direction) {
  if (key.isEmpty()) return line;
  QByteArray out(line);
  for (qsizetype j = 0; j < out.size(); ++j)
    out[j] = static_cast<char>(static_cast<unsigned char>(out[j]) +
                               direction * static_cast<unsigned char>(key[j % key.size()]));
  return out;
}

QString RandomPrefix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString prefix;
  for (int i = 0; i < kModePrefixLength; ++i)
    prefix.append(QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]));
  return prefix;
}

}  // namespace

void CarregarChaveCriptografia() {
  const QString path = sysutils::SettingsFilePath();
  Key() = KeyBytes(sysutils::ReadSetting(QStringLiteral("ChaveCriptografia"), QStringLiteral("58463951")),
                   QStringLiteral(" de %1").arg(path));
}

void DefinirChaveCriptografia(const QString& chave) { Key() = KeyBytes(chave, QString()); }

QByteArray ChaveCriptografia() { return Key(); }

TCriptografiaSenha::TCriptografiaSenha(QObject* owner) : QObject(owner) {}

QByteArray TCriptografiaSenha::DecifrarTexto(const QByteArray& stored, const QByteArray& key) {
  QByteArray decoded;
  if (!sysutils::DecodeBase64(stored, decoded)) return QByteArray();
  QByteArray result;
  for (const QByteArray& line : SplitLines(decoded)) {
    result += Shift(line, key, -1);
    result += kCrLf;
  }
  return result;
}

QString TCriptografiaSenha::DescriptografarSenha(const QString& stored, int mode) const {
  // The stored text was written on Windows: its bytes are those of Windows-1252. A character that
  // code page cannot hold cannot be part of a stored form.
  if (sysutils::FirstNonWin1252(stored) >= 0) return QString();
  QByteArray t = DecifrarTexto(sysutils::ToWin1252(stored), Key());
  t = t.size() <= 2 ? QByteArray() : t.left(t.size() - 2);
  if (mode == 1) t = t.size() <= kModePrefixLength ? QByteArray() : t.mid(kModePrefixLength);
  return sysutils::FromWin1252(t);
}

QByteArray TCriptografiaSenha::CifrarTexto(const QByteArray& plain, const QByteArray& key) {
  QByteArray joined;
  for (const QByteArray& line : SplitLines(plain)) {
    joined += Shift(line, key, +1);
    joined += kCrLf;
  }
  return sysutils::EncodeBase64(joined);
}

QString TCriptografiaSenha::CriptografarSenha(const QString& password, int mode, const QString& prefix) const {
  using sysutils::EConvertError;
  QString text = password;
  if (mode == 1) {
    const QString p = prefix.isEmpty() ? RandomPrefix() : prefix;
    if (p.size() != kModePrefixLength)
      throw EConvertError(QStringLiteral("O prefixo da senha deve ter %1 caracteres.").arg(kModePrefixLength));
    text = p + password;
  }
  const int bad = sysutils::FirstNonWin1252(text);
  if (bad >= 0)
    throw EConvertError(QStringLiteral("A senha contém o caractere '%1', que não existe no conjunto de caracteres "
                                       "Windows-1252 das senhas gravadas.")
                            .arg(text.mid(bad, 1)));
  const QByteArray plain = sysutils::ToWin1252(text);
  const QByteArray key = Key();
  // The stored form keeps lines, not line breaks: only CR LF between lines comes back as it was.
  qsizetype column = 0;
  for (qsizetype i = 0; i < plain.size(); ++i) {
    const auto b = static_cast<unsigned char>(plain[i]);
    if (b == 0)
      throw EConvertError(QStringLiteral("A senha contém o caractere de código 0, que a forma gravada não guarda."));
    if (b == '\r' || b == '\n') {
      const bool crlf = b == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n';
      if (!crlf || i + 2 >= plain.size())
        throw EConvertError(
            QStringLiteral("A senha só pode ter quebras de linha CR LF entre duas linhas; a forma "
                           "gravada não guarda outras."));
      ++i;
      column = 0;
      continue;
    }
    if (!key.isEmpty()) {
      const auto shifted = static_cast<unsigned char>(b + static_cast<unsigned char>(key[column % key.size()]));
      if (shifted == 0 || shifted == '\r' || shifted == '\n') {
        const qsizetype prefixLength = mode == 1 ? kModePrefixLength : 0;
        const QString where = i < prefixLength ? QStringLiteral("do prefixo")
                                               : QStringLiteral("na posição %1 da senha").arg(i + 1 - prefixLength);
        throw EConvertError(QStringLiteral("O caractere '%1' %2 não volta intacto da forma gravada com esta chave.")
                                .arg(sysutils::FromWin1252(plain.mid(i, 1)), where));
      }
    }
    ++column;
  }
  const QByteArray stored = CifrarTexto(plain, key);
  // Whatever the checks above missed must not reach a catalogue.
  QByteArray back = DecifrarTexto(stored, key);
  back.chop(2);
  if (back != plain) throw EConvertError(QStringLiteral("A senha não volta intacta da forma gravada."));
  return QString::fromLatin1(stored);
}
