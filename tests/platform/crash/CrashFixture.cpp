/*
 * Gives each crash test a temporary folder that stands for the program's own, and reads back what
 * the reporter left there and in its box. SetUp redirects the executable and user data folders
 * before the test body runs, and TearDown lifts the executable override. RecordAndPress joins
 * Inspect and Click into one handler for the scripted ui.
 */
#include "CrashFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "platform/crash/ExceptionReport.h"
#include "platform/sysutils/AppPaths.h"

namespace crashtest {

void CrashTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  sysutils::SetExecutableDirOverride(dir_.path());
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/dados")));
  // Errors already reported are remembered across tests in one process. Without this, a test
  // repeating an earlier error would get no new report.
  crash::ForgetReportedErrors();
}

void CrashTest::TearDown() { sysutils::SetExecutableDirOverride(QString()); }

QString CrashTest::ReadReportFile() const {
  QFile f(ReportPath());
  // A missing report reads as empty text, so callers need no separate check.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

void CrashTest::WriteSettings(const QString& iniText) const {
  QFile f(dir_.path() + QStringLiteral("/zorv-regras.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(iniText.toUtf8());
}

BoxSeen Inspect(QDialog* box) {
  BoxSeen seen;
  seen.title = box->windowTitle();
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("LabelMessage"))) seen.message = label->text();
  for (const char* name : {"ButtonSend", "ButtonShow", "ButtonContinue", "ButtonRestart", "ButtonClose"}) {
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(name));
    if (b && b->isVisible()) seen.buttons << b->text();
  }
  return seen;
}

void Click(QDialog* box, const char* buttonName) {
  auto* b = box->findChild<QPushButton*>(QString::fromLatin1(buttonName));
  ASSERT_NE(b, nullptr) << buttonName;
  QTest::mouseClick(b, Qt::LeftButton);
}

std::function<int(QDialog*)> RecordAndPress(BoxSeen* seen, const char* buttonName) {
  return [seen, buttonName](QDialog* box) {
    if (seen) *seen = Inspect(box);
    Click(box, buttonName);
    return 0;
  };
}

QByteArray DumpedBytes(const QString& report) {
  static const QRegularExpression line(QStringLiteral("^  0x[0-9a-f]{16}: ((?:(?:[0-9a-f]{2}|\\?\\?|\\*\\*)[ <]){16})"),
                                       QRegularExpression::MultilineOption);
  QByteArray out;
  for (auto it = line.globalMatch(report); it.hasNext();) {
    const QString cells = it.next().captured(1);
    // Each cell takes three characters, two digits and a separator, so 48 characters give 16
    // cells.
    for (int i = 0; i + 2 <= cells.size(); i += 3) {
      const QString cell = cells.mid(i, 2);
      bool ok = false;
      const int value = cell.toInt(&ok, 16);
      out.append(ok ? static_cast<char>(value) : '\0');
    }
  }
  return out;
}

}  // namespace crashtest
