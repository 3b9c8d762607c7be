#include "platform/crash/Screenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace crash {

namespace {

QImage Compose(const QList<QPair<QRect, QImage>>& parts) {
  QRect bounds;
  for (const auto& p : parts) bounds = bounds.united(p.first);
  if (bounds.isEmpty()) {
    QImage blank(1, 1, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
  }
  QImage canvas(bounds.size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  for (const auto& p : parts) painter.drawImage(p.first.topLeft() - bounds.topLeft(), p.second);
  painter.end();
  return canvas;
}

QList<QPair<QRect, QImage>> WindowsOfThisProcess(const QWidget* exclude) {
  QList<QPair<QRect, QImage>> parts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == exclude || !w->isVisible() || w->isMinimized()) continue;
    const QImage image = w->grab().toImage();
    if (image.isNull()) continue;
    parts.append({QRect(w->geometry().topLeft(), image.size()), image});
  }
  return parts;
}

}  // namespace

QImage ToIndexed8(const QImage& image) {
  QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
  if (indexed.isGrayscale()) {
    // One entry off grey keeps the PNG a palette image; an unused entry when there is one.
    QList<QRgb> table = indexed.colorTable();
    if (table.size() < 256) {
      table.append(qRgb(255, 0, 0));
    } else {
      const QRgb c = table.last();
      table.last() = qRgb(qRed(c), qGreen(c), qBlue(c) ^ 1);
    }
    indexed.setColorTable(table);
  }
  return indexed;
}

QByteArray EncodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray CaptureProgramWindows(const QWidget* exclude) {
  return EncodePng(ToIndexed8(Compose(WindowsOfThisProcess(exclude))));
}

QByteArray CaptureScreenAreas(const QList<QRect>& areas, const QWidget* exclude) {
  QList<QPair<QRect, QImage>> parts;
  QScreen* screen = QGuiApplication::primaryScreen();
  for (const QRect& area : areas) {
    if (!screen || area.isEmpty()) continue;
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (!image.isNull()) parts.append({area, image});
  }
  if (parts.isEmpty()) parts = WindowsOfThisProcess(exclude);
  return EncodePng(ToIndexed8(Compose(parts)));
}

}  // namespace crash
