#pragma once
// The independent writer and reader of binary data packets (tests/interop/datapacket.py), run by
// the tests with python3. A run that does not end well fails the test that asked for it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include "support/SqlScript.h"

namespace interop {

// Runs the tool; false (the test failed) when it did not end in time.
inline bool RunTool(QProcess& tool, const QStringList& args) {
  tool.start(QStringLiteral("python3"), QStringList{testsupport::SourceDir() + QStringLiteral("/tests/interop/datapacket.py")} + args);
  if (tool.waitForFinished(120000)) return true;
  ADD_FAILURE() << "datapacket.py " << args.join(QLatin1Char(' ')).toStdString() << " did not finish: "
                << tool.errorString().toStdString();
  tool.kill();
  tool.waitForFinished();
  return false;
}

inline QByteArray RunDataPacketTool(const QStringList& args) {
  QProcess tool;
  if (!RunTool(tool, args)) return QByteArray();
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    ADD_FAILURE() << "datapacket.py " << args.join(QLatin1Char(' ')).toStdString() << " failed: "
                  << tool.readAllStandardError().toStdString();
  return tool.readAllStandardOutput();
}

// Writes the packet that `description` (JSON text, see datapacket.py) describes to `file`.
inline void WritePacketWithTool(const QByteArray& description, const QString& file) {
  const QString descriptionFile = file + QStringLiteral(".json");
  QFile out(descriptionFile);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << descriptionFile.toStdString();
  out.write(description);
  out.close();
  RunDataPacketTool({QStringLiteral("write"), descriptionFile, file});
  QFile::remove(descriptionFile);
}

// The packet in `file` as the tool reads it: {"fields": [...], "records": [{"status", "values"}]}.
inline QJsonObject ReadPacketWithTool(const QString& file) {
  return QJsonDocument::fromJson(RunDataPacketTool({QStringLiteral("read"), file})).object();
}

// What the tool says when it refuses to read `file`; the test fails when it reads it.
inline QString ToolRefusal(const QString& file) {
  QProcess tool;
  if (!RunTool(tool, {QStringLiteral("read"), file})) return QString();
  if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
    ADD_FAILURE() << "datapacket.py read " << file.toStdString() << " did not refuse the packet";
  return QString::fromUtf8(tool.readAllStandardError()).trimmed();
}

}  // namespace interop
