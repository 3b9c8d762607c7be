#pragma once
// The screenshot sent with a report: the program's windows as an 8-bit PNG (a palette of at most
// 256 colours), small enough for any mail server.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

class QWidget;

namespace crash {

// The visible top-level windows of this program, each at its place on the screen, except
// `exclude` (the crash box itself).
QByteArray CaptureProgramWindows(const QWidget* exclude = nullptr);
// Areas of the screen (the windows of a program that has stopped); the windows of this process
// except `exclude` when the screen cannot be read.
QByteArray CaptureScreenAreas(const QList<QRect>& areas, const QWidget* exclude = nullptr);

// An 8-bit indexed copy of the image whose palette is never the plain grey ramp (Qt writes such an
// image as a greyscale PNG, not a palette one).
QImage ToIndexed8(const QImage& image);
QByteArray EncodePng(const QImage& image);

}  // namespace crash
