#include "platform/catalog/Csv.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/sysutils/Exception.h"

namespace catalog {

namespace {

[[noreturn]] void Fail(const QString& source, int line, const QString& what) {
  throw sysutils::EConvertError(QStringLiteral("\"%1\", linha %2: %3.").arg(source).arg(line).arg(what));
}

// Length of the line end at `i`: CR LF, LF, or a CR that ends the text; 0 when there is none.
int LineEnd(const QString& text, qsizetype i) {
  if (i >= text.size()) return 0;
  if (text[i] == u'\n') return 1;
  if (text[i] == u'\r') {
    if (i + 1 == text.size()) return 1;
    if (text[i + 1] == u'\n') return 2;
  }
  return 0;
}

}  // namespace

std::vector<TCsvRecord> ParseCsv(const QString& text, const QString& source) {
  std::vector<TCsvRecord> records;
  const qsizetype n = text.size();
  qsizetype i = 0;
  int line = 1;
  while (i < n) {
    // A line with nothing on it is no record.
    if (const int end = LineEnd(text, i)) {
      i += end;
      ++line;
      continue;
    }
    TCsvRecord record;
    record.line = line;
    for (;;) {
      TCsvField field;
      if (i < n && text[i] == u'"') {
        field.quoted = true;
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= n) Fail(source, opened, QStringLiteral("falta a aspa que fecha o campo"));
          if (text[i] == u'"') {
            if (i + 1 < n && text[i + 1] == u'"') {
              field.text.append(u'"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == u'\n') ++line;
          field.text.append(text[i++]);
        }
        if (i < n && text[i] != u',' && LineEnd(text, i) == 0)
          Fail(source, line, QStringLiteral("há texto depois da aspa que fecha um campo"));
      } else {
        while (i < n && text[i] != u',' && LineEnd(text, i) == 0) {
          if (text[i] == u'"') Fail(source, line, QStringLiteral("aspa no meio de um campo sem aspas"));
          field.text.append(text[i++]);
        }
      }
      record.fields.push_back(std::move(field));
      if (i < n && text[i] == u',') {
        ++i;
        continue;
      }
      if (const int end = LineEnd(text, i)) {
        i += end;
        ++line;
      }
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

QString ReadUtf8File(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw sysutils::EInOutError(
        QStringLiteral("O arquivo \"%1\" não pode ser lido: %2.").arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw sysutils::EInOutError(
        QStringLiteral("O arquivo \"%1\" não pode ser lido: %2.").arg(path, file.errorString()));
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  if (decoder.hasError())
    throw sysutils::EConvertError(QStringLiteral("O arquivo \"%1\" não está em UTF-8.").arg(path));
  return text;
}

}  // namespace catalog
