// The scripted ui service as every test run uses it: installed once, reset before each test.
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "support/ScriptedUi.h"

namespace testsupport {

namespace {
class ResetUiListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    ScriptedUi().Reset();
    ui::Application().ResetTerminated();
  }
};
}  // namespace

void InstallScriptedUiForTests() {
  ui::SetUi(&ScriptedUi());
  testing::UnitTest::GetInstance()->listeners().Append(new ResetUiListener);
}

}  // namespace testsupport
