// The windows' icons, drawn with QPainter on a 100 x 100 design grid and
// scaled to the size asked for.
#include "controls/Controls.h"
#include "controls/PictureCache.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace md::Pictures {

using Pictures::cached;
using Pictures::designGrid;

namespace {

// Because y grows downward, angles turn clockwise from the positive x axis: 90 degrees points down
// and -90 points up.
QPointF polar(QPointF centre, qreal radius, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qCos(a), radius * qSin(a));
}

// A white sheen over the upper part of a shape.
void sheen(QPainter &p, const QPainterPath &shape, const QRectF &area, int alpha = 140)
{
    // The gradient runs over the area's height. The fill is clipped to both the shape and the
    // ellipse inscribed in area, so the gloss ends in a curve rather than a straight edge.
    QLinearGradient wash(area.topLeft(), area.bottomLeft());
    wash.setColorAt(0, QColor(255, 255, 255, alpha));
    wash.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath upper;
    upper.addEllipse(area);
    p.fillPath(shape.intersected(upper), wash);
}

QPainterPath beamedNotes()
{
    QPainterPath notes;
    QTransform tilt;
    // Each head is a 20 by 14 ellipse, rotated 22 degrees counter-clockwise on screen about its
    // own centre and then moved to c. tilt is reset at each call, so earlier heads do not add
    // their transforms.
    const auto head = [&](QPointF c) {
        QPainterPath h;
        h.addEllipse(QPointF(0, 0), 10, 7);
        tilt.reset();
        tilt.translate(c.x(), c.y());
        tilt.rotate(-22);
        return tilt.map(h);
    };
    notes.addPath(head({35, 70}));
    notes.addPath(head({67, 62}));
    // Stems are 4 wide, on the right of each head, running up 40 units from the head's centre row
    // to the beam.
    notes.addRect(QRectF(41.5, 30, 4, 40));
    notes.addRect(QRectF(73.5, 22, 4, 40));
    QPainterPath beam;
    // The beam is 11 units thick, sloping up from the first stem's top at (41.5, 30) to the second
    // stem's outer edge at (77.5, 20).
    beam.moveTo(41.5, 30);
    beam.lineTo(77.5, 20);
    beam.lineTo(77.5, 31);
    beam.lineTo(41.5, 41);
    beam.closeSubpath();
    notes.addPath(beam);
    // simplified() merges the overlapping heads, stems and beam into one outline. Under the path's
    // default odd-even fill, the overlaps would otherwise show as holes.
    return notes.simplified();
}

QPainterPath chevronShape(qreal x)
{
    QPainterPath c;
    // Each chevron is a 22-wide band bent at a tip at x + 50, with its inner notch at x + 28; it
    // is 50 units wide and 64 high.
    c.moveTo(x, 18);
    c.lineTo(x + 22, 18);
    c.lineTo(x + 50, 50);
    c.lineTo(x + 22, 82);
    c.lineTo(x, 82);
    c.lineTo(x + 28, 50);
    c.closeSubpath();
    return c;
}

} // namespace

QPixmap musicNote(int size)
{
    return cached(QStringLiteral("musicNote"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        QPainterPath badge;
        // A radius of 46 leaves 4 units around the circle for its 2.5-wide outline.
        badge.addEllipse(QPointF(50, 50), 46, 46);
        QRadialGradient body(QPointF(38, 30), 70);
        body.setColorAt(0, QColor(132, 186, 255));
        body.setColorAt(0.55, QColor(40, 98, 214));
        body.setColorAt(1, QColor(18, 52, 140));
        p.fillPath(badge, body);
        p.setPen(QPen(QColor(14, 40, 104), 2.5));
        p.drawPath(badge);
        sheen(p, badge, QRectF(14, 6, 72, 50), 150);
        const QPainterPath notes = beamedNotes();
        // The shadow, shifted 1.5 right and 2.5 down, is drawn first so the white notes cover all
        // but its offset edge.
        p.fillPath(notes.translated(1.5, 2.5), QColor(0, 0, 0, 90));
        p.fillPath(notes, Qt::white);
    });
}

QPixmap gearClock(int size)
{
    return cached(QStringLiteral("gearClock"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        const QPointF hub(42, 42);
        QPainterPath gear;
        const int teeth = 10;
        for (int i = 0; i < teeth; ++i) {
            // Each of the ten teeth, 36 degrees apart, adds five points. These run along the root
            // circle of radius 31 from c - 18 to c - 11, up to the tip circle of radius 40 from c
            // - 7 to c + 7, and back down at c + 11. The straight line to the next tooth's first
            // point, at c + 18, forms the gap.
            const qreal c = i * 360.0 / teeth;
            const QPointF pts[] = {polar(hub, 31, c - 18), polar(hub, 31, c - 11), polar(hub, 40, c - 7),
                                   polar(hub, 40, c + 7), polar(hub, 31, c + 11)};
            for (const QPointF &pt : pts) {
                // The first point of the first tooth starts the path; all others continue it.
                if (gear.elementCount() == 0)
                    gear.moveTo(pt);
                else
                    gear.lineTo(pt);
            }
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(hub, 12, 12);
        // Subtracting the hub circle leaves a see-through hole of radius 12.
        gear = gear.subtracted(hole);
        QLinearGradient metal(QPointF(10, 4), QPointF(74, 82));
        metal.setColorAt(0, QColor(232, 236, 242));
        metal.setColorAt(0.5, QColor(160, 168, 180));
        metal.setColorAt(1, QColor(96, 104, 116));
        p.fillPath(gear, metal);
        p.setPen(QPen(QColor(60, 66, 76), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(gear);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
        // A translucent white ring at radius 22 as a highlight between hole and teeth.
        p.drawEllipse(hub, 22, 22);

        // The small clock in front of the gear's lower right.
        const QPointF c(71, 71);
        // The face's gradient centre is offset up and to the left, so the face is brightest there.
        QRadialGradient face(c - QPointF(6, 6), 30);
        face.setColorAt(0, Qt::white);
        face.setColorAt(1, QColor(220, 230, 245));
        p.setBrush(face);
        p.setPen(QPen(QColor(36, 104, 214), 5));
        // With the 5-wide pen, the blue rim reaches radius 26.5, where the thin dark outline is
        // drawn next. Centred at (71, 71), the clock's outer edge reaches about 98, inside the 100
        // grid.
        p.drawEllipse(c, 24, 24);
        p.setPen(QPen(QColor(20, 60, 140), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 26.5, 26.5);
        p.setPen(QPen(QColor(60, 70, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Four ticks at 0, 90, 180 and 270 degrees, that is, at three, six, nine and twelve
        // o'clock, each from radius 17 to 20.
        for (int h = 0; h < 12; h += 3)
            p.drawLine(polar(c, 17, h * 30.0), polar(c, 20, h * 30.0));
        p.setPen(QPen(QColor(30, 34, 44), 4, Qt::SolidLine, Qt::RoundCap));
        // -90 degrees is twelve o'clock. The short hand at -120 points to eleven, and the long
        // hand at -10 points just above three.
        p.drawLine(c, polar(c, 11, -120));
        p.setPen(QPen(QColor(30, 34, 44), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, polar(c, 16, -10));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(c, 3, 3);
    });
}

QPixmap redCross(int size)
{
    return cached(QStringLiteral("redCross"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        QPainterPath square;
        square.addRoundedRect(QRectF(7, 7, 86, 86), 16, 16);
        QLinearGradient body(QPointF(0, 7), QPointF(0, 93));
        body.setColorAt(0, QColor(255, 104, 92));
        body.setColorAt(0.5, QColor(218, 34, 24));
        body.setColorAt(1, QColor(150, 14, 8));
        p.fillPath(square, body);
        p.setPen(QPen(QColor(110, 10, 6), 2.5));
        p.drawPath(square);
        // The sheen's area reaches past the square on every side but the bottom, so its gloss
        // covers the upper half with a wide curve.
        sheen(p, square, QRectF(-10, -20, 120, 72), 120);
        const auto cross = [&](const QColor &colour, QPointF shift) {
            p.setPen(QPen(colour, 13, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(31, 31) + shift, QPointF(69, 69) + shift);
            p.drawLine(QPointF(69, 31) + shift, QPointF(31, 69) + shift);
        };
        // The translucent dark cross, offset down and right, is drawn first as a shadow under the
        // white one. Each stroke runs from 31 to 69 on both axes, 13 wide with round caps.
        cross(QColor(90, 0, 0, 110), {1.5, 2.5});
        cross(Qt::white, {0, 0});
    });
}

QPixmap chevrons(int size, bool left)
{
    // Each direction gets its own cache name, since both are drawn at the same size.
    const QString name = left ? QStringLiteral("chevronsLeft") : QStringLiteral("chevronsRight");
    return cached(name, {size, size}, [left](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        if (left) {
            // Translating by 100 and then scaling by -1 maps x to 100 - x, mirroring the
            // right-pointing design about the grid's centre.
            p.translate(100, 0);
            p.scale(-1, 1);
        }
        // The chevrons span x 4 to 54 and 40 to 90, so they overlap; uniting them gives one
        // outline, with no seam drawn inside.
        QPainterPath shape = chevronShape(4).united(chevronShape(40)).simplified();
        p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The 9-wide white stroke goes first. The 3-wide dark rim drawn over it leaves 3 units of
        // white halo outside the blue shape.
        p.drawPath(shape);
        QLinearGradient blue(QPointF(0, 18), QPointF(0, 82));
        blue.setColorAt(0, QColor(120, 186, 255));
        blue.setColorAt(0.5, QColor(34, 112, 232));
        blue.setColorAt(1, QColor(16, 68, 176));
        p.setPen(QPen(QColor(12, 50, 140), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(blue);
        p.drawPath(shape);
    });
}

QPixmap openBook(int size)
{
    return cached(QStringLiteral("openBook"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        QPainterPath cover;
        cover.moveTo(50, 30);
        cover.quadTo(26, 18, 3, 24);
        cover.lineTo(3, 84);
        cover.quadTo(28, 80, 50, 92);
        cover.quadTo(72, 80, 97, 84);
        cover.lineTo(97, 24);
        cover.quadTo(74, 18, 50, 30);
        QLinearGradient blue(QPointF(0, 20), QPointF(0, 92));
        blue.setColorAt(0, QColor(70, 140, 240));
        blue.setColorAt(1, QColor(18, 62, 170));
        p.fillPath(cover, blue);
        p.setPen(QPen(QColor(12, 44, 128), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(cover);

        const auto page = [&](bool right) {
            QPainterPath pg;
            pg.moveTo(50, 26);
            pg.quadTo(30, 12, 9, 17);
            pg.lineTo(9, 76);
            pg.quadTo(30, 72, 50, 84);
            pg.closeSubpath();
            if (right)
                pg = QTransform(-1, 0, 0, 1, 100, 0).map(pg);
            // Each page is white at its outer edge and turns bluer toward the spine at x = 50.
            QLinearGradient paper(QPointF(right ? 100 : 0, 0), QPointF(50, 0));
            paper.setColorAt(0, Qt::white);
            paper.setColorAt(0.8, QColor(236, 242, 252));
            paper.setColorAt(1, QColor(196, 210, 236));
            p.fillPath(pg, paper);
            p.setPen(QPen(QColor(40, 80, 160), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(pg);
            // Lines of text on the page.
            p.setPen(QPen(QColor(120, 150, 210), 2.6, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 5; ++i) {
                const qreal y = 32 + i * 9;
                // The lines sink a little toward the spine, as the page does.
                if (right)
                    p.drawLine(QPointF(57, y + 4), QPointF(84, y));
                else
                    p.drawLine(QPointF(16, y), QPointF(43, y + 4));
            }
        };
        page(false);
        page(true);
        p.setPen(QPen(QColor(20, 50, 120), 2.5, Qt::SolidLine, Qt::RoundCap));
        // The spine is drawn last, over the inner edges of both pages.
        p.drawLine(QPointF(50, 27), QPointF(50, 85));
    });
}

QPixmap blueStar(int size)
{
    return cached(QStringLiteral("blueStar"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        const QPointF c(50, 54);
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points alternate between radius 47 for the tips and 19 for the inner corners, 36
            // degrees apart, starting straight up. Centring at y = 54 puts the top tip at row 7
            // and the two lower tips near row 92, so the star fills the grid.
            const QPointF pt = polar(c, i % 2 == 0 ? 47 : 19, -90 + i * 36.0);
            if (i == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        QRadialGradient body(QPointF(42, 38), 56);
        body.setColorAt(0, QColor(170, 214, 255));
        body.setColorAt(0.5, QColor(48, 128, 236));
        body.setColorAt(1, QColor(16, 64, 170));
        p.setPen(QPen(QColor(12, 50, 140), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(body);
        p.drawPath(star);
        sheen(p, star, QRectF(10, 2, 80, 56), 110);
    });
}

QPixmap warningTriangle(int size)
{
    return cached(QStringLiteral("warningTriangle"), {size, size}, [](QPainter &p, const QSizeF &s) {
        designGrid(p, s, 100, 100);
        QPainterPath tri;
        tri.moveTo(50, 10);
        tri.lineTo(92, 86);
        tri.lineTo(8, 86);
        tri.closeSubpath();
        // A wide dark stroke, then a narrower yellow one over it: rounded
        // corners with a thin dark rim.
        p.setPen(QPen(QColor(120, 84, 0), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The 14-wide dark stroke, under the 9-wide yellow one, leaves a dark rim 2.5 units wide
        // outside the yellow.
        p.drawPath(tri);
        QLinearGradient yellow(QPointF(0, 4), QPointF(0, 92));
        yellow.setColorAt(0, QColor(255, 238, 120));
        yellow.setColorAt(1, QColor(246, 184, 0));
        p.setPen(QPen(QBrush(yellow), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(yellow);
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 24, 10));
        QPainterPath bar;
        // The exclamation bar tapers from 11 units wide at row 34 to 6 at row 64.
        bar.moveTo(44.5, 34);
        bar.lineTo(55.5, 34);
        bar.lineTo(53, 64);
        bar.lineTo(47, 64);
        bar.closeSubpath();
        // The brush stays dark, so the bar is filled. Its 3-wide round-joined pen rounds the
        // corners, and the dot below is then filled with the same brush and no pen.
        p.setPen(QPen(QColor(30, 24, 10), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(bar);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(50, 75), 5.5, 5.5);
    });
}

} // namespace md::Pictures
