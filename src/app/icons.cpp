/*
 * Paints the window's small line pictures with QPainter and wraps them in icons. glyph_pixmap
 * prepares a transparent pixmap, the scale and the pen, then hands the painter to the one draw
 * function that its switch picks. The draw functions set no painter state themselves: they issue
 * shapes in grid units and rely on that preparation. glyph_icon calls glyph_pixmap once for each
 * mode and state it fills.
 */
#include "app/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvex::app {

namespace {

// Each glyph is drawn on a 16 x 16 grid with a pen of 1.5 units.
void draw_key(QPainter& p) {
    p.drawEllipse(QPointF(5, 8), 3, 3);
    p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(12, 8), QPointF(12, 11));
    p.drawLine(QPointF(14.5, 8), QPointF(14.5, 11));
}

void draw_antenna(QPainter& p) {
    p.drawLine(QPointF(8, 7), QPointF(8, 15));
    p.drawLine(QPointF(5, 15), QPointF(11, 15));
    p.drawEllipse(QPointF(8, 6), 1.2, 1.2);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: this
    // arc runs from 30 to 150 degrees. Both rectangles centre on (8, 6), the small circle's
    // centre, so the arcs stay concentric.
    p.drawArc(QRectF(4.5, 2.5, 7, 7), 30 * 16, 120 * 16);
    p.drawArc(QRectF(1.5, -0.5, 13, 13), 35 * 16, 110 * 16);
}

void draw_calendar(QPainter& p) {
    p.drawRect(QRectF(2, 3.5, 12, 11));
    p.drawLine(QPointF(2, 6.5), QPointF(14, 6.5));
    p.drawLine(QPointF(5, 2), QPointF(5, 4.5));
    p.drawLine(QPointF(11, 2), QPointF(11, 4.5));
    for (const QPointF& day :
         {QPointF(5, 9.5), QPointF(8, 9.5), QPointF(11, 9.5), QPointF(5, 12), QPointF(8, 12)}) {
        p.drawPoint(day);
    }
}

void draw_target(QPainter& p) {
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.drawEllipse(QPointF(8, 8), 3, 3);
    p.drawPoint(QPointF(8, 8));
}

void draw_chart(QPainter& p) {
    p.drawLine(QPointF(2, 2), QPointF(2, 14));
    p.drawLine(QPointF(2, 14), QPointF(14.5, 14));
    QPainterPath path(QPointF(3.5, 11.5));
    path.lineTo(6.5, 8);
    path.lineTo(9, 10);
    path.lineTo(13.5, 4.5);
    p.drawPath(path);
}

void draw_book(QPainter& p) {
    QPainterPath left(QPointF(8, 4));
    left.cubicTo(6, 2.8, 3.5, 2.8, 1.5, 3.5);
    left.lineTo(1.5, 13);
    left.cubicTo(3.5, 12.3, 6, 12.3, 8, 13.5);
    QPainterPath right(QPointF(8, 4));
    right.cubicTo(10, 2.8, 12.5, 2.8, 14.5, 3.5);
    right.lineTo(14.5, 13);
    right.cubicTo(12.5, 12.3, 10, 12.3, 8, 13.5);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(8, 4), QPointF(8, 13.5));
}

void draw_eye(QPainter& p, bool closed) {
    // A quadratic curve passes halfway towards its control point: from y = 8 with controls at 1
    // and 15, the lids reach 4.5 and 11.5.
    QPainterPath lid(QPointF(1.5, 8));
    lid.quadTo(8, 1, 14.5, 8);
    lid.quadTo(8, 15, 1.5, 8);
    p.drawPath(lid);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    if (closed) {
        p.drawLine(QPointF(2.5, 14), QPointF(13.5, 2));
    }
}

} // namespace

QPixmap glyph_pixmap(Glyph glyph, const QColor& colour, int size) {
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in physical pixels, while painting stays in logical ones: size 16 at
    // ratio 2 gives 32 x 32.
    QPixmap pixmap(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales the pen along with the shapes: at size 14 the factor is 0.875 and the 1.5 pen becomes
    // about 1.3 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Key:
        draw_key(p);
        break;
    case Glyph::Antenna:
        draw_antenna(p);
        break;
    case Glyph::Calendar:
        draw_calendar(p);
        break;
    case Glyph::Target:
        draw_target(p);
        break;
    case Glyph::Chart:
        draw_chart(p);
        break;
    case Glyph::Book:
        draw_book(p);
        break;
    case Glyph::Eye:
    case Glyph::EyeClosed:
        draw_eye(p, glyph == Glyph::EyeClosed);
        break;
    }
    return pixmap;
}

QIcon glyph_icon(Glyph glyph, const QColor& off, const QColor& on, int size) {
    QIcon icon;
    icon.addPixmap(glyph_pixmap(glyph, off, size), QIcon::Normal, QIcon::Off);
    icon.addPixmap(glyph_pixmap(glyph, on, size), QIcon::Normal, QIcon::On);
    // Active is the mode under the mouse pointer; it repeats the Normal colours so that hovering
    // does not change them.
    icon.addPixmap(glyph_pixmap(glyph, on, size), QIcon::Active, QIcon::On);
    icon.addPixmap(glyph_pixmap(glyph, off, size), QIcon::Active, QIcon::Off);
    return icon;
}

} // namespace orvex::app
