#pragma once
// What a user sees of a window, checked widget by widget: every text shows whole (Qt's own size
// hints against the geometry), no two sibling controls overlap, every control lies inside its
// container and its window, and pictures are drawn for the screen's pixel ratio.
#include <QString>
#include <QStringList>

class QWidget;

namespace windowfit {

struct Problem {
  QString widget;  // object name (or class) of the control
  QString text;    // its text, title or first item
  QString what;    // what is wrong, with the sizes
};

// Walks `window` and answers what is wrong with it.
std::vector<Problem> CheckWindow(QWidget* window);

// One line per problem: window, widget, text and what is wrong.
QStringList Describe(const QString& window, const std::vector<Problem>& problems);

}  // namespace windowfit
