#include "platform/ui/Pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ui {

namespace {

const QColor kInk(0x33, 0x3b, 0x45);

QPen Stroke(const QColor& color, qreal width) { return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Each picture is drawn on a 16 x 16 grid, scaled to the square it is shown in.
void Draw(QPainter& p, TPicture picture) {
  switch (picture) {
    case TPicture::Search:
      p.setPen(Stroke(QColor(0x6b, 0x4a, 0x2a), 2.6));
      p.drawLine(QPointF(10.2, 10.2), QPointF(14.3, 14.3));
      p.setPen(Stroke(kInk, 1.5));
      p.setBrush(QColor(0xd6, 0xe9, 0xf8));
      p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
      break;
    case TPicture::Confirm:
      p.setPen(Stroke(QColor(0x2e, 0x8b, 0x2e), 2.6));
      p.drawPolyline(QPolygonF({QPointF(2.8, 8.6), QPointF(6.4, 12.2), QPointF(13.4, 4.2)}));
      break;
    case TPicture::Remove:
      p.setPen(Stroke(kInk, 1.2));
      p.setBrush(QColor(0xc9, 0xcf, 0xd6));
      p.drawRect(QRectF(4.2, 5.2, 7.6, 9.2));
      p.drawLine(QPointF(2.8, 4.0), QPointF(13.2, 4.0));
      p.drawRect(QRectF(6.4, 2.0, 3.2, 2.0));
      p.drawLine(QPointF(6.6, 7.2), QPointF(6.6, 12.6));
      p.drawLine(QPointF(9.4, 7.2), QPointF(9.4, 12.6));
      break;
    case TPicture::Save:
      p.setPen(Stroke(QColor(0x1f, 0x3f, 0x7a), 1.2));
      p.setBrush(QColor(0x3b, 0x6e, 0xc4));
      p.drawRoundedRect(QRectF(1.8, 1.8, 12.4, 12.4), 1.2, 1.2);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xe8, 0xee, 0xf6));
      p.drawRect(QRectF(4.4, 2.4, 7.0, 4.2));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.0, 9.0, 8.0, 5.0));
      p.setBrush(QColor(0x1f, 0x3f, 0x7a));
      p.drawRect(QRectF(9.0, 3.0, 1.6, 3.0));
      break;
    case TPicture::Open: {
      p.setPen(Stroke(QColor(0x9a, 0x6b, 0x12), 1.1));
      p.setBrush(QColor(0xe8, 0xb9, 0x4a));
      QPainterPath back;
      back.moveTo(1.6, 13.6);
      back.lineTo(1.6, 3.0);
      back.lineTo(5.8, 3.0);
      back.lineTo(7.2, 4.6);
      back.lineTo(12.6, 4.6);
      back.lineTo(12.6, 7.0);
      p.drawPath(back);
      p.setBrush(QColor(0xf6, 0xd2, 0x6e));
      p.drawPolygon(QPolygonF({QPointF(1.6, 13.6), QPointF(4.2, 7.0), QPointF(14.6, 7.0), QPointF(12.0, 13.6)}));
      break;
    }
    case TPicture::Retry: {
      const QColor blue(0x1f, 0x6f, 0xc4);
      p.setPen(Stroke(blue, 2.0));
      p.drawArc(QRectF(2.6, 2.6, 10.8, 10.8), 100 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF({QPointF(6.2, 0.4), QPointF(10.6, 2.8), QPointF(6.6, 5.6)}));
      break;
    }
    case TPicture::Close:
      p.setPen(Stroke(QColor(0xc4, 0x1c, 0x14), 2.6));
      p.drawLine(QPointF(3.6, 3.6), QPointF(12.4, 12.4));
      p.drawLine(QPointF(12.4, 3.6), QPointF(3.6, 12.4));
      break;
    case TPicture::Details:
      p.setPen(Stroke(QColor(0x1d, 0x6b, 0x1d), 1.0));
      p.setBrush(QColor(0x3c, 0xa0, 0x3c));
      p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
      p.setPen(Stroke(Qt::white, 2.0));
      p.drawLine(QPointF(8, 4.2), QPointF(8, 11.4));
      p.drawPolyline(QPolygonF({QPointF(4.8, 8.4), QPointF(8, 11.6), QPointF(11.2, 8.4)}));
      break;
    case TPicture::Error: {
      QRadialGradient fill(QPointF(6.2, 6.2), 9.5);
      fill.setColorAt(0, QColor(0xf0, 0x5a, 0x4f));
      fill.setColorAt(1, QColor(0xc4, 0x14, 0x0c));
      p.setPen(Stroke(QColor(0x8c, 0x0a, 0x05), 0.4));
      p.setBrush(fill);
      p.drawEllipse(QPointF(8, 8), 7.6, 7.6);
      p.setPen(Stroke(Qt::white, 1.9));
      p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
      p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
      break;
    }
  }
}

void Paint(QPainter& p, TPicture picture, const QRectF& rect, QIcon::Mode mode) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(rect.width(), rect.height());
  p.translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
  p.scale(side / 16.0, side / 16.0);
  if (mode == QIcon::Disabled) p.setOpacity(0.35);
  Draw(p, picture);
  p.restore();
}

class TPictureEngine : public QIconEngine {
 public:
  explicit TPictureEngine(TPicture picture) : picture_(picture) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    Paint(*painter, picture_, rect, mode);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    QPixmap pm(size * scale);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      Paint(p, picture_, QRectF(QPointF(0, 0), QSizeF(size) * scale), mode);
    }
    pm.setDevicePixelRatio(scale);
    return pm;
  }
  QIconEngine* clone() const override { return new TPictureEngine(picture_); }
  QString key() const override { return QStringLiteral("zorv-picture"); }
  // Drawn at any size: no fixed sizes to choose from.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }

 private:
  TPicture picture_;
};

}  // namespace

QIcon PictureIcon(TPicture picture) { return QIcon(new TPictureEngine(picture)); }

QPixmap PicturePixmap(TPicture picture, QSize size, qreal devicePixelRatio, qreal fill) {
  QPixmap pm(size * devicePixelRatio);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    const QSizeF whole = QSizeF(size) * devicePixelRatio;
    const QSizeF drawn = whole * fill;
    Paint(p, picture, QRectF(QPointF((whole.width() - drawn.width()) / 2, (whole.height() - drawn.height()) / 2), drawn),
          QIcon::Normal);
  }
  pm.setDevicePixelRatio(devicePixelRatio);
  return pm;
}

}  // namespace ui
