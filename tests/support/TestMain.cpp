// The main of every test executable: a QApplication on the offscreen platform and the scripted ui
// service, cleared before each test.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/Fonts.h"
#include "platform/ui/Ui.h"
#include "support/ScriptedUi.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  // The windows' own font, as the program sets it.
  ui::InstallWindowFont();
  testsupport::InstallScriptedUiForTests();
  int rc = RUN_ALL_TESTS();
  ui::SetUi(nullptr);
  return rc;
}
