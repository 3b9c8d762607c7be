// The window test's main: a private X server, then the application on it with the program's own
// font, at the scale factor (QT_SCALE_FACTOR) and font size (WINDOW_FIT_FONT_POINTS, 8 unless
// set) of this run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <cstdio>
#include <memory>

#include "platform/ui/Fonts.h"
#include "platform/ui/QtUiService.h"
#include "platform/ui/Ui.h"
#include "support/PrivateXServer.h"
#include "support/ScriptedUi.h"
#include "windows/WindowFitRun.h"

namespace windowfit {

namespace {
QString Scale() { return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")); }
double Points() {
  bool ok = false;
  const double points = qEnvironmentVariable("WINDOW_FIT_FONT_POINTS").toDouble(&ok);
  return ok && points > 0 ? points : ui::kWindowFontPoints;
}
}  // namespace

QString RunName() { return QStringLiteral("scale %1, %2 pt").arg(Scale()).arg(Points()); }

QString ScreensDir() {
  QString dir = qEnvironmentVariable("WINDOW_FIT_SCREENS");
  if (dir.isEmpty()) {
    const QString build = qEnvironmentVariable("ZORV_BINARY_DIR", QDir::currentPath());
    dir = QStringLiteral("%1/screens/scale-%2-%3pt").arg(build, Scale()).arg(Points());
  }
  QDir().mkpath(dir);
  return dir;
}

}  // namespace windowfit

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Large enough for the editor at scale 2.
  std::unique_ptr<testsupport::PrivateXServer> x;
  try {
    x = std::make_unique<testsupport::PrivateXServer>(QStringLiteral("2560x1600x24"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  qputenv("DISPLAY", x->Display().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  ui::InstallPortugueseTranslations();
  const QString family = ui::InstallWindowFont(windowfit::Points());
  QScreen* screen = QGuiApplication::primaryScreen();
  std::printf("%s: font %s, %.0f dpi, pixel ratio %.2f, pictures in %s\n", qPrintable(windowfit::RunName()),
              qPrintable(family), screen->logicalDotsPerInch(), screen->devicePixelRatio(),
              qPrintable(windowfit::ScreensDir()));
  testsupport::InstallScriptedUiForTests();
  const int rc = RUN_ALL_TESTS();
  ui::SetUi(nullptr);
  return rc;
}
