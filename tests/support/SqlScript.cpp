#include "support/SqlScript.h"

#include <QFile>
#include <stdexcept>

namespace testsupport {

QString SourceDir() {
  const QString fromEnv = qEnvironmentVariable("ZORV_SOURCE_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(ZORV_DEFAULT_SOURCE_DIR) : fromEnv;
}

QString ReadSourceFile(const QString& relativePath) {
  QFile file(SourceDir() + QLatin1Char('/') + relativePath);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(("cannot read " + file.fileName() + ": " + file.errorString()).toStdString());
  return QString::fromUtf8(file.readAll());
}

QStringList SplitSqlScript(const QString& script) {
  QStringList statements;
  QString current;
  QChar quote;
  for (int i = 0; i < script.size(); ++i) {
    const QChar c = script[i];
    if (!quote.isNull()) {
      current += c;
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      current += c;
    } else if (c == QLatin1Char('-') && i + 1 < script.size() && script[i + 1] == QLatin1Char('-')) {
      while (i < script.size() && script[i] != QLatin1Char('\n')) ++i;
      current += QLatin1Char('\n');
    } else if (c == QLatin1Char(';')) {
      if (!current.trimmed().isEmpty()) statements << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.trimmed().isEmpty()) statements << current.trimmed();
  return statements;
}

}  // namespace testsupport
