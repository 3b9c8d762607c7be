#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/catalog/AtomicFile.h"
#include "platform/sysutils/Exception.h"

using namespace catalog;

namespace {

QByteArray Contents(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

}  // namespace

TEST(AtomicFile, KeepsAnExistingFileUnlessToldToReplaceIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Zorv2003.mdb"));
  WriteFileAtomically(path, "primeiro", TExistingFile::Keep);
  EXPECT_EQ(Contents(path), QByteArray("primeiro"));

  try {
    WriteFileAtomically(path, "segundo", TExistingFile::Keep);
    FAIL() << "overwritten";
  } catch (const sysutils::EInOutError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O arquivo \"%1\" já existe.").arg(path));
  }
  EXPECT_EQ(Contents(path), QByteArray("primeiro"));

  WriteFileAtomically(path, "terceiro", TExistingFile::Replace);
  EXPECT_EQ(Contents(path), QByteArray("terceiro"));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Zorv2003.mdb")});
}

TEST(AtomicFile, AFailureNamesTheFileAndLeavesNothingBehind) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("pasta"));
  const QString folder = dir.filePath(QStringLiteral("pasta"));
  // Replacing a folder by a file fails at the rename.
  try {
    WriteFileAtomically(folder, "x", TExistingFile::Replace);
    FAIL() << "no error";
  } catch (const sysutils::EInOutError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("O arquivo \"%1\" não pode ser gravado").arg(folder)))
        << e.what();
  }
  const QString missing = dir.filePath(QStringLiteral("falta/x.mdb"));
  EXPECT_THROW(WriteFileAtomically(missing, "x", TExistingFile::Keep), sysutils::EInOutError);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("pasta")});
}
