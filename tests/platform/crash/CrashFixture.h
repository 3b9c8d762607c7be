#pragma once
// A stand-in executable folder for every crash test (reports and settings go there, never beside
// the test binary), a user data folder of its own, and helpers to answer the crash box.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace crashtest {

class CrashTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString Dir() const { return dir_.path(); }
  QString ReportPath() const { return dir_.path() + QStringLiteral("/bugreport.txt"); }
  QString ReadReportFile() const;
  void WriteSettings(const QString& iniText) const;

 private:
  QTemporaryDir dir_;
};

// What a crash box showed.
struct BoxSeen {
  QString title;
  QString message;
  QStringList buttons;  // texts of the visible buttons, in order
};

BoxSeen Inspect(QDialog* box);
// Clicks a button of the box, found by its object name (ButtonSend, ButtonShow, ButtonContinue,
// ButtonRestart, ButtonClose).
void Click(QDialog* box, const char* buttonName);
// A modal handler that records the box into `seen` and then presses `buttonName`.
std::function<int(QDialog*)> RecordAndPress(BoxSeen* seen, const char* buttonName);

// Every byte shown in the memory dumps of a report ("  0x...: 48 89 e5 ..."), in order.
QByteArray DumpedBytes(const QString& report);

}  // namespace crashtest
