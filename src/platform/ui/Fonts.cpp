#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace ui {

QString WineTahomaPath() { return QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"); }

QStringList WindowFontFamilies() {
  return {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
}

namespace {

void LoadTahoma() {
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return;
  // Only the regular face: Wine's bold face draws thin strokes, while the bold that Qt makes from
  // the regular face looks like Tahoma Bold and is as narrow.
  if (QFileInfo::exists(WineTahomaPath())) QFontDatabase::addApplicationFont(WineTahomaPath());
}

}  // namespace

QString InstallWindowFont(double points) {
  LoadTahoma();
  const QStringList families = WindowFontFamilies();
  for (const char* windowsName : {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"})
    QFont::insertSubstitutions(QString::fromLatin1(windowsName), families);
  // Verdana is Tahoma's wider sibling; DejaVu Sans keeps its proportions.
  QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});

  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  QApplication::setFont(font);
  return QFontInfo(font).family();
}

}  // namespace ui
