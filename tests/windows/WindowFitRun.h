#pragma once
// The run of the window test: one scale factor and one font size per process, since Qt reads the
// scale factor once, when the application starts.
#include <QString>

namespace windowfit {

// "scale 1.25, 8 pt".
QString RunName();
// Where this run saves the pictures of the windows: $WINDOW_FIT_SCREENS, else
// <build>/screens/scale-<factor>-<points>pt.
QString ScreensDir();

}  // namespace windowfit
