// A picture with per-pixel alpha drawn over whatever lies beneath it.
#include "controls/Controls.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace md {

namespace {
// Gray by luminance, keeping each pixel's alpha.
QPixmap grayed(const QPixmap &pixmap)
{
    // Converted to ARGB32 so each scanline can be read as QRgb values.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}
} // namespace

AlphaImage::AlphaImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void AlphaImage::setPicture(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    // m_pixmap keeps the original, so turning gray off restores the colour picture from it.
    m_shown = m_gray && !pixmap.isNull() ? grayed(pixmap) : pixmap;
    updateGeometry();
    update();
}

void AlphaImage::setGray(bool gray)
{
    if (m_gray == gray)
        return;
    m_gray = gray;
    setPicture(m_pixmap);
}

QSize AlphaImage::sizeHint() const
{
    // Gives the size in device-independent pixels: a 96×96 pixmap at ratio 2 hints 48×48. With no
    // picture the hint is also 48×48.
    return m_pixmap.isNull() ? QSize(48, 48) : m_pixmap.size() / m_pixmap.devicePixelRatio();
}

void AlphaImage::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched to fill the widget's whole rectangle.
    p.drawPixmap(rect(), m_shown);
}

void AlphaImage::mousePressEvent(QMouseEvent *e)
{
    // Pressed buttons are kept as a set of flags, so several can be held at once.
    m_pressed |= e->button();
}

void AlphaImage::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasPressed = m_pressed.testFlag(e->button());
    m_pressed &= ~e->button();
    // Click fires only for a button pressed here and released inside the widget.
    if (wasPressed && rect().contains(e->position().toPoint()))
        emit Click(e->button());
}

} // namespace md
