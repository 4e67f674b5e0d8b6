// The windows' larger pictures: backgrounds, digits, the player's control
// bar and the disclaimer's striped panel.
#include "controls/Controls.h"
#include "controls/PictureCache.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace md::Pictures {

using Pictures::cached;
using Pictures::designGrid;
using Pictures::drawImage;
using Pictures::fadingMirror;

namespace {

// Both radii are equal, so the corners are circular.
QPainterPath roundedBox(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The player's bar without its reflection, on the 533 x 78 design grid.
void drawControlBar(QPainter &p)
{
    // Radius 17 on a 34-high bar makes both ends fully round.
    const QRectF barRect(1.5, 1.5, 530, 34);
    const QPainterPath bar = roundedBox(barRect, 17);
    QLinearGradient dark(barRect.topLeft(), barRect.bottomLeft());
    dark.setColorAt(0, QColor(84, 90, 102));
    dark.setColorAt(0.5, QColor(40, 44, 52));
    dark.setColorAt(1, QColor(18, 20, 24));
    p.fillPath(bar, dark);
    QLinearGradient wash(barRect.topLeft(), QPointF(0, barRect.center().y()));
    wash.setColorAt(0, QColor(255, 255, 255, 70));
    wash.setColorAt(1, QColor(255, 255, 255, 8));
    // The wash is clipped to the bar and to a rounded box over its upper half, inset 2 at the
    // sides and 1 at the top. On the grid it covers rows 2.5 to 18.5, ending at the bar's centre
    // line.
    p.fillPath(bar.intersected(roundedBox(barRect.adjusted(2, 1, -2, -barRect.height() / 2), 8)), wash);
    p.setPen(QPen(QColor(8, 8, 10), 1.2));
    p.drawPath(bar);

    // Round play button.
    const QPointF playCentre(27.5, 18.5);
    // The gradient's centre sits up and to the left of the button, at (22.5, 12.5), so the
    // brightest spot is off-centre like a highlight.
    QRadialGradient blue(playCentre - QPointF(5, 6), 22);
    blue.setColorAt(0, QColor(150, 214, 255));
    blue.setColorAt(0.6, QColor(30, 126, 222));
    blue.setColorAt(1, QColor(14, 70, 150));
    p.setPen(QPen(QColor(6, 30, 70), 1.4));
    p.setBrush(blue);
    // A circle of radius 15.5 about (27.5, 18.5) spans rows 3 to 34, inside the bar's rows 1.5 to
    // 35.5.
    p.drawEllipse(playCentre, 15.5, 15.5);
    QPainterPath triangle;
    triangle.moveTo(23, 10.5);
    triangle.lineTo(36, 18.5);
    triangle.lineTo(23, 26.5);
    triangle.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // A translucent ellipse over the button's top half acts as a gloss over the triangle.
    p.drawEllipse(QRectF(17, 5, 21, 10));

    // Square button, showing a square.
    const QRectF squareButton(45, 8, 21, 21);
    QLinearGradient silver(squareButton.topLeft(), squareButton.bottomLeft());
    silver.setColorAt(0, QColor(236, 238, 242));
    silver.setColorAt(1, QColor(150, 156, 168));
    p.setPen(QPen(QColor(20, 22, 26), 1.2));
    p.setBrush(silver);
    p.drawRoundedRect(squareButton, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 44, 54));
    // The 9 by 9 square sits 6 units in from each side of the 21 by 21 button, so it is centred.
    p.drawRect(QRectF(51, 14, 9, 9));

    // Skip back and skip forward: a bar and two triangles each.
    const auto skip = [&](qreal centreX, bool forward) {
        p.save();
        // Drawing is done in coordinates centred on the button. For skip back the x axis is
        // flipped, so the same path points left.
        p.translate(centreX, 18.5);
        if (!forward)
            p.scale(-1, 1);
        QPainterPath s;
        // Two triangles, from x -8 to -1 and from -1 to 6, so the first tip touches the second
        // base. The bar then stands at 6.5 to 9, just past the second tip.
        for (const qreal x : {-8.0, -1.0}) {
            s.moveTo(x, -6);
            s.lineTo(x + 7, 0);
            s.lineTo(x, 6);
            s.closeSubpath();
        }
        s.addRect(QRectF(6.5, -6, 2.5, 12));
        p.setPen(QPen(QColor(230, 234, 240), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(230, 234, 240));
        p.drawPath(s);
        p.restore();
    };
    // The two skip buttons are centred 28 units apart.
    skip(79.5, false);
    skip(107.5, true);

    // A groove along the rest of the bar.
    const QRectF groove(212, 16.5, 302, 4);
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.setBrush(QColor(24, 26, 30));
    p.drawRoundedRect(groove, 2, 2);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // A faint light line runs one unit below the groove's bottom edge, 2 units short of each end,
    // as a lower bevel.
    p.drawLine(QPointF(groove.left() + 2, groove.bottom() + 1), QPointF(groove.right() - 2, groove.bottom() + 1));
}

void drawStripedPanel(QPainter &p, const QSizeF &s)
{
    // The half-unit inset keeps the one-pixel outline inside the image; the rectangle spans the
    // size minus one.
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    // The corner radius is capped at 10 and at a quarter of the height, so a 24-pixel-high panel
    // gets 6.
    const QPainterPath shape = roundedBox(r, qMin<qreal>(10, s.height() / 4));
    QLinearGradient red(r.topLeft(), r.bottomLeft());
    red.setColorAt(0, QColor(150, 28, 28));
    red.setColorAt(0.5, QColor(112, 14, 16));
    red.setColorAt(1, QColor(70, 6, 8));
    p.fillPath(shape, red);
    p.save();
    p.setClipPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    // Lines rise at 45 degrees, from (x, height) to (x + height, 0), 4 units apart. Starting at x
    // = -height lets the first lines enter from the left and still cross the lower left corner.
    // The clip keeps them inside the rounded shape.
    for (qreal x = -s.height(); x < s.width(); x += 4)
        p.drawLine(QPointF(x, s.height()), QPointF(x + s.height(), 0));
    QLinearGradient wash(r.topLeft(), QPointF(0, r.top() + r.height() * 0.5));
    wash.setColorAt(0, QColor(255, 255, 255, 60));
    wash.setColorAt(1, QColor(255, 255, 255, 0));
    // The wash covers only the upper half, fading from alpha 60 to nothing at the middle.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.5), wash);
    p.restore();
    p.setPen(QPen(QColor(40, 2, 4), 1));
    p.drawPath(shape);
    p.setPen(QPen(QColor(220, 110, 110, 90), 1));
    // A pale inner rim one pixel inside the dark outline, its radius one smaller and capped at 9.
    p.drawPath(roundedBox(r.adjusted(1, 1, -1, -1), qMin<qreal>(9, s.height() / 4)));
}

} // namespace

QPixmap digit(int d, QSize size)
{
    // The digit is clamped before it enters the cache key, so -3 draws 0 and 12 draws 9, and each
    // shares the cached picture of its clamped digit.
    d = qBound(0, d, 9);
    return cached(QStringLiteral("digit%1").arg(d), size, [d](QPainter &p, const QSizeF &s) {
        const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
        // The radius is 20% of the shorter side; a 20 by 30 tile gets 4.
        const qreal radius = qMin(s.width(), s.height()) * 0.2;
        const QPainterPath tile = roundedBox(r, radius);
        QLinearGradient dark(r.topLeft(), r.bottomLeft());
        dark.setColorAt(0, QColor(70, 78, 94));
        dark.setColorAt(0.5, QColor(34, 40, 52));
        dark.setColorAt(1, QColor(14, 17, 24));
        p.fillPath(tile, dark);
        QLinearGradient wash(r.topLeft(), QPointF(0, r.center().y()));
        wash.setColorAt(0, QColor(255, 255, 255, 60));
        wash.setColorAt(1, QColor(255, 255, 255, 5));
        // The gloss is clipped to the tile and to its upper half, inset one pixel at the top and
        // sides.
        p.fillPath(tile.intersected(roundedBox(r.adjusted(1, 1, -1, -r.height() / 2), radius)), wash);
        p.setPen(QPen(QColor(6, 8, 12), 1));
        p.drawPath(tile);

        QFont f = tahomaFont(9);
        f.setBold(true);
        // Text height is 72% of the tile's height but at most 1.1 times its width, and never below
        // 6 pixels. A 20 by 30 tile gives min(21.6, 22), which rounds to 22 pixels.
        f.setPixelSize(qMax(6, qRound(qMin(s.height() * 0.72, s.width() * 1.1))));
        p.setFont(f);
        const QString text = QString::number(d);
        p.setPen(QColor(0, 0, 0, 160));
        // A dark copy one pixel lower, drawn before the white digit, acts as a drop shadow.
        p.drawText(r.translated(0, 1), Qt::AlignCenter, text);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    });
}

QPixmap header(QSize size)
{
    return cached(QStringLiteral("header"), size, [](QPainter &p, const QSizeF &s) {
        const QRectF r(0, 0, s.width(), s.height());
        const QPainterPath shape = roundedBox(r, 6);
        QLinearGradient blue(r.topLeft(), r.bottomLeft());
        blue.setColorAt(0, QColor(58, 98, 170));
        blue.setColorAt(0.5, QColor(32, 60, 120));
        blue.setColorAt(1, QColor(18, 34, 74));
        p.fillPath(shape, blue);
        p.save();
        p.setClipPath(shape);
        // Soft light from the upper right and a few thin waves, like a staff.
        QRadialGradient light(QPointF(r.width() * 0.8, -r.height() * 0.3), r.width() * 0.5);
        // The light's centre lies at 80% of the width and 30% of the height above the top edge, so
        // only its lower rim falls inside the header.
        light.setColorAt(0, QColor(150, 200, 255, 90));
        light.setColorAt(1, QColor(150, 200, 255, 0));
        p.fillRect(r, light);
        for (int i = 0; i < 4; ++i) {
            QPainterPath wave;
            // Baselines at 55, 64, 73 and 82% of the height. Each wave runs 1.5 sine periods
            // across the width with an amplitude of 12% of the height, and is shifted half a
            // radian from the one above.
            const qreal base = r.height() * (0.55 + i * 0.09);
            wave.moveTo(0, base);
            for (qreal x = 0; x <= r.width(); x += 6)
                wave.lineTo(x, base + qSin(x / r.width() * 2 * M_PI * 1.5 + i * 0.5) * r.height() * 0.12);
            // Alpha falls 34, 29, 24, 19, so lower waves are fainter.
            p.setPen(QPen(QColor(170, 210, 255, 34 - i * 5), 1.2));
            p.drawPath(wave);
        }
        QLinearGradient wash(r.topLeft(), QPointF(0, r.height() * 0.45));
        wash.setColorAt(0, QColor(255, 255, 255, 55));
        wash.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, r.width(), r.height() * 0.45), wash);
        // A 2-pixel light line along the bottom edge, still inside the rounded clip.
        p.fillRect(QRectF(0, r.height() - 2, r.width(), 2), QColor(110, 160, 240));
        p.restore();
    });
}

QPixmap panel(QSize size)
{
    return cached(QStringLiteral("panel"), size, [](QPainter &p, const QSizeF &s) {
        const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
        const QPainterPath shape = roundedBox(r, 5);
        QLinearGradient slate(r.topLeft(), r.bottomLeft());
        slate.setColorAt(0, QColor(72, 90, 124));
        slate.setColorAt(1, QColor(30, 40, 62));
        p.fillPath(shape, slate);
        // The wash reaches 40% of the height but never more than 40 pixels; a 200-high panel's
        // wash ends at row 40.5.
        QLinearGradient wash(r.topLeft(), QPointF(0, r.top() + qMin<qreal>(r.height() * 0.4, 40)));
        wash.setColorAt(0, QColor(255, 255, 255, 45));
        wash.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(shape, wash);
        p.setPen(QPen(QColor(14, 20, 34), 1));
        p.drawPath(shape);
        p.setPen(QPen(QColor(160, 186, 230, 110), 1));
        // The inner light rim sits one pixel inside the outline, with radius 4 against the
        // outline's 5.
        p.drawPath(roundedBox(r.adjusted(1, 1, -1, -1), 4));
    });
}

QPixmap listBackground(QSize size)
{
    return cached(QStringLiteral("listBackground"), size, [](QPainter &p, const QSizeF &s) {
        const QRectF r(0, 0, s.width(), s.height());
        QLinearGradient pale(r.topLeft(), r.bottomLeft());
        pale.setColorAt(0, Qt::white);
        pale.setColorAt(1, QColor(236, 242, 250));
        p.fillRect(r, pale);
        // A faint note in the lower right corner.
        const qreal side = qMin(r.width(), r.height()) * 0.45;
        // The note's side is 45% of the shorter side and is drawn only when at least 16, so
        // backgrounds whose shorter side is below 36 pixels get no note.
        if (side >= 16) {
            p.setOpacity(0.07);
            // The note is placed with a margin of a tenth of its side from the right and bottom
            // edges, drawn at 7% opacity from a musicNote of the same rounded size.
            p.drawPixmap(QRectF(r.right() - side * 1.1, r.bottom() - side * 1.1, side, side), musicNote(qRound(side)),
                         QRectF());
            p.setOpacity(1);
        }
    });
}

QPixmap playerBar(QSize size)
{
    return cached(QStringLiteral("playerBar"), size, [](QPainter &p, const QSizeF &s) {
        // The bar fills the upper 37 of 78 rows; below it its reflection.
        const int barRows = qMax(1, qRound(s.height() * 37.0 / 78.0));
        // The image is only barRows high, but designGrid scales by the full size s, so the 533 by
        // 78 grid maps onto the whole picture and the image keeps just the bar's rows. At 266 by
        // 39, barRows is qRound(18.5) = 19.
        const QImage bar = drawImage(QSize(qRound(s.width()), barRows), [&](QPainter &q, const QSizeF &) {
            designGrid(q, s, 533, 78);
            drawControlBar(q);
        });
        p.drawImage(QPointF(0, 0), bar);
        // One empty row separates bar and reflection, and the reflection is never taller than the
        // bar. At 533 by 78: 37 bar rows, min(37, 40) = 37 mirror rows, drawn from row 38.
        const int mirrorRows = qMin(barRows, qRound(s.height()) - barRows - 1);
        if (mirrorRows > 0)
            p.drawImage(QPointF(0, barRows + 1), fadingMirror(bar, mirrorRows, 0.4));
    });
}

QPixmap stripedPanel(QSize size)
{
    return cached(QStringLiteral("stripedPanel"), size, [](QPainter &p, const QSizeF &s) { drawStripedPanel(p, s); });
}

QPixmap stripedMirror(QSize size)
{
    return cached(QStringLiteral("stripedMirror"), size, [](QPainter &p, const QSizeF &s) {
        // The panel at this width and its 374 x 90 shape, seen upside down.
        const int panelRows = qMax(qRound(s.height()), qRound(s.width() * 90.0 / 374.0));
        // The panel is drawn at least as tall as the mirror and at least in the 374 by 90
        // proportion. At 374 by 30 it is 90 rows tall, and the mirror shows its lower 30 rows
        // upside down, starting at alpha 115 and fading to nothing.
        const QImage full = drawImage(QSize(qRound(s.width()), panelRows),
                                      [](QPainter &q, const QSizeF &fs) { drawStripedPanel(q, fs); });
        p.drawImage(QPointF(0, 0), fadingMirror(full, qRound(s.height()), 0.45));
    });
}

QPixmap decoration(QSize size)
{
    return cached(QStringLiteral("decoration"), size, [](QPainter &p, const QSizeF &s) {
        const QRectF r(0, 0, s.width(), s.height());
        // Transparent at both ends, full strength between 20% and 80% of the width.
        QLinearGradient across(r.topLeft(), r.topRight());
        across.setColorAt(0, QColor(120, 156, 214, 0));
        across.setColorAt(0.2, QColor(120, 156, 214, 150));
        across.setColorAt(0.8, QColor(120, 156, 214, 150));
        across.setColorAt(1, QColor(120, 156, 214, 0));
        // The band is 30% of the height but at least 2 units, centred vertically.
        const qreal band = qMax<qreal>(2, r.height() * 0.3);
        const QRectF strip(0, (r.height() - band) / 2, r.width(), band);
        p.fillRect(strip, across);
        QLinearGradient line(r.topLeft(), r.topRight());
        line.setColorAt(0, QColor(60, 100, 170, 0));
        line.setColorAt(0.5, QColor(60, 100, 170, 220));
        line.setColorAt(1, QColor(60, 100, 170, 0));
        // A one-unit line through the middle, strongest at the horizontal centre and fading to
        // both ends.
        p.fillRect(QRectF(0, r.height() / 2 - 0.5, r.width(), 1), line);
    });
}

} // namespace md::Pictures
