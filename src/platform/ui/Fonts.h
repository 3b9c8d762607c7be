#pragma once
// The font of the windows. They were drawn for "MS Sans Serif" 8 pt at 96 dpi, whose text is as
// wide as Tahoma's; on Linux, Wine's Tahoma (Debian package fonts-wine) has those widths, so every
// caption takes the room it was drawn with. Where a text still needs more room, the windows grow
// (TextFit.h).
#include <QString>
#include <QStringList>

namespace ui {

// Point size of the windows' font.
inline constexpr double kWindowFontPoints = 8;

// Where Debian's fonts-wine puts Wine's Tahoma, outside fontconfig's folders.
QString WineTahomaPath();

// The families asked for, in order: Tahoma, then sans-serif fonts of Debian that are a little
// wider, for a machine without fonts-wine.
QStringList WindowFontFamilies();

// Makes Tahoma available (loading Wine's file when the system has no Tahoma of its own), maps the
// Windows font names the windows were drawn with to it, and makes it the application's font at
// `points` (8 unless a larger text is wanted). Answers the family in use.
QString InstallWindowFont(double points = kWindowFontPoints);

}  // namespace ui
