#pragma once
// Windows keep the places and sizes they were drawn with, as long as the font in use lets every
// text show whole. Where a text needs more room, its control grows as an auto-sizing label does,
// the controls after it on its row (or below it in its column) move along, and its container and
// the window grow only as much as that needs. Controls drawn against the right edge of a container
// that grew widen with it.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace ui {

// Dynamic property of an edit whose content has a fixed form ("00/00/0000"): the edit is kept
// wide enough to show that text whole.
inline constexpr char kModelTextProperty[] = "modelText";

// The places and sizes of a window's controls as drawn.
class TDesignedLayout {
 public:
  TDesignedLayout() = default;
  // Records the geometry of every control of `window` that no layout manager places; `client` is
  // the client size the window was drawn with.
  static TDesignedLayout Record(QWidget* window, QSize client);

  bool IsEmpty() const { return !client_.isValid(); }
  QSize Client() const { return client_; }

  // Places the controls for the current font and style and answers the client size the window
  // needs (never smaller than drawn). Works from the drawn geometry, so it can run again.
  QSize Fit() const;

  struct Node {
    QPointer<QWidget> widget;
    QRect drawn;
    bool container = false;
    std::vector<Node> children;
  };

 private:
  QPointer<QWidget> window_;
  QSize client_;
  std::vector<Node> nodes_;
};

// The size `control` needs to show its text whole when it was drawn `drawn` large (never smaller
// than `drawn`). Controls without text keep their drawn size.
QSize TextNeed(QWidget* control, QSize drawn);

}  // namespace ui
