#pragma once
// Schema scripts of db/ as the fixtures run them.
#include <QString>
#include <QStringList>

namespace testsupport {

// The source tree: $ZORV_SOURCE_DIR (set by ctest), else the tree this was built from.
QString SourceDir();
// The text of a file of the source tree (UTF-8); throws std::runtime_error when it cannot be read.
QString ReadSourceFile(const QString& relativePath);
// The statements of a script: "--" comments dropped, split at ";" outside quotes, blanks trimmed.
QStringList SplitSqlScript(const QString& script);

}  // namespace testsupport
