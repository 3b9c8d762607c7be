// The main of every test executable: a QApplication on the offscreen platform and the scripted ui
// service, cleared before each test.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/Application.h"
#include "support/ScriptedUi.h"

namespace {

class ResetUiListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    testsupport::ScriptedUi().Reset();
    ui::Application().ResetTerminated();
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  ui::SetUi(&testsupport::ScriptedUi());
  testing::UnitTest::GetInstance()->listeners().Append(new ResetUiListener);
  int rc = RUN_ALL_TESTS();
  ui::SetUi(nullptr);
  return rc;
}
