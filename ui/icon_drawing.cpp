/*
 * Draws the tray icon at any square size: an envelope across the middle and a round seal in the
 * lower right corner. All sizes scale with lado. At 16 pixels, for example, the margin is 1, the
 * envelope spans y 2.88 to 12.48 across a width of 14, and the seal is 8.96 across, starting at
 * 7.04.
 */
#include "ui/icon_drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace {
void envelope(QPainter& p, const QRectF& r) {
    // The pen never drops below one pixel, so the outline stays visible on small icons.
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), std::max(1.0, r.width() / 16)));
    p.setBrush(QColor(0xf4, 0xf4, 0xf0));
    p.drawRoundedRect(r, r.width() / 12, r.width() / 12);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    // The flap's point sits 55% of the way down the envelope.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

QColor corSelo(Selo s) {
    if (s == Selo::Activo) return QColor(0x1e, 0x8c, 0x3a);
    if (s == Selo::Aviso) return QColor(0xe6, 0x9b, 0x00);
    // Any seal that is neither Activo nor Aviso is drawn grey.
    return QColor(0x8a, 0x8a, 0x8a);
}

// The seal in the lower right corner: its colour and mark tell the states apart at 16 pixels.
void selo(QPainter& p, Selo s, int lado) {
    const double d = lado * 0.56;
    const QRectF c(lado - d, lado - d, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(corSelo(s));
    p.drawEllipse(c);
    p.setPen(QPen(Qt::white, std::max(1.5, lado / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (s == Selo::Aviso) {
        p.drawLine(QPointF(c.center().x(), c.top() + d * 0.22), QPointF(c.center().x(), c.top() + d * 0.56));
        p.drawPoint(QPointF(c.center().x(), c.top() + d * 0.76));
    } else if (s == Selo::Activo) {
        QPainterPath tick;
        tick.moveTo(c.left() + d * 0.25, c.top() + d * 0.52);
        tick.lineTo(c.left() + d * 0.43, c.top() + d * 0.70);
        tick.lineTo(c.left() + d * 0.76, c.top() + d * 0.32);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(c.left() + d * 0.27, c.center().y()), QPointF(c.right() - d * 0.27, c.center().y()));
    }
}
}  // namespace

const char* nomeSelo(Selo s) {
    if (s == Selo::Activo) return "activo";
    if (s == Selo::Aviso) return "aviso";
    // Any seal that is neither Activo nor Aviso is named "inactivo".
    return "inactivo";
}

QImage desenharIcone(Selo s, int lado) {
    QImage img(lado, lado, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so everything outside the envelope and the seal shows the tray
    // behind it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double m = lado / 16.0;
    envelope(p, QRectF(m, lado * 0.18, lado - 2 * m, lado * 0.6));
    selo(p, s, lado);
    return img;
}
