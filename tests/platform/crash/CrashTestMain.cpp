// The main of test_crash: the shared test main's set-up (offscreen platform, scripted ui service
// reset before each test), but with the crash reporter's application object, so that events pass
// its notify.
#include <gtest/gtest.h>

#include "platform/crash/ApplicationComCrash.h"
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
  crash::TApplicationComCrash app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  ui::SetUi(&testsupport::ScriptedUi());
  testing::UnitTest::GetInstance()->listeners().Append(new ResetUiListener);
  const int rc = RUN_ALL_TESTS();
  ui::SetUi(nullptr);
  return rc;
}
