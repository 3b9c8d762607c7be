#pragma once
// The pictures of the windows' buttons, drawn as shapes at the size and pixel density they are
// shown with: sharp at every scale, with no image files to decode and no icon theme to search.
#include <QIcon>
#include <QPixmap>

namespace ui {

enum class TPicture {
  Search,   // a magnifier: look up
  Confirm,  // a green tick
  Remove,   // a waste bin
  Save,     // a diskette: export
  Open,     // an open folder: import
  Retry,    // a circular arrow
  Close,    // a red cross
  Details,  // a round button with a downward arrow
  Error,    // a red disc with a white cross
};

// A scalable icon of the picture; disabled buttons show it faded.
QIcon PictureIcon(TPicture picture);

// The picture as a pixmap of `size` logical pixels for a screen of `devicePixelRatio`; the picture
// takes the share `fill` of the pixmap's side, centred.
QPixmap PicturePixmap(TPicture picture, QSize size, qreal devicePixelRatio, qreal fill = 1.0);

}  // namespace ui
