// The main of the tests that need the crash reporter's application object, so that events pass
// its notify; otherwise the shared test main's set-up.
#include <gtest/gtest.h>

#include "platform/crash/ApplicationComCrash.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  crash::TApplicationComCrash app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  testsupport::InstallScriptedUiForTests();
  const int rc = RUN_ALL_TESTS();
  ui::SetUi(nullptr);
  return rc;
}
