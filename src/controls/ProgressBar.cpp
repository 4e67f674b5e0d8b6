// A dark themed progress bar with the percentage written over it.
#include "controls/Controls.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace md {

ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent)
{
    setFont(gulimFont(9));
}

void ProgressBar::setMax(int max)
{
    const auto before = look();
    m_max = max < 1 ? 1 : max;
    if (m_value > m_max)
        m_value = m_max;
    if (look() != before)
        update();
}

void ProgressBar::setValue(int value)
{
    // A download sets the value at every small piece; repaint only when what
    // the bar shows changes, so the window's event passes stay cheap.
    const auto before = look();
    m_value = value < 0 ? 0 : (value > m_max ? m_max : value);
    if (look() != before)
        update();
}

std::pair<qint64, qint64> ProgressBar::look() const
{
    const qint64 percent = static_cast<qint64>(m_value) * 100 / m_max;
    const qint64 fillPixels = static_cast<qint64>(m_value) * qMax(1, width()) / m_max;
    return {percent, fillPixels};
}

QString ProgressBar::text() const
{
    // Whole percent, cut down, so 100% appears only when Value reaches Max.
    const qint64 percent = static_cast<qint64>(m_value) * 100 / m_max;
    return QString::number(percent) + QLatin1Char('%');
}

QSize ProgressBar::sizeHint() const
{
    return {200, 25};
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF base = QRectF(rect());
    p.fillRect(base, Qt::black);

    const QRectF track = base.adjusted(2, 2, -2, -2);
    p.fillRect(track, QColor(0x40, 0x40, 0x40));
    // A faint dark line under the track's top edge gives it depth.
    p.fillRect(QRectF(track.left(), track.top(), track.width(), 1), QColor(0x2a, 0x2a, 0x2a));

    const qreal share = static_cast<qreal>(m_value) / m_max;
    if (share > 0) {
        const QRectF fill(track.left(), track.top(), track.width() * share, track.height());
        QLinearGradient g(fill.topLeft(), fill.bottomLeft());
        g.setColorAt(0, QColor(150, 220, 120));
        g.setColorAt(0.45, QColor(82, 176, 54));
        g.setColorAt(0.55, QColor(60, 150, 36));
        g.setColorAt(1, QColor(44, 118, 26));
        p.fillRect(fill, g);
        p.fillRect(QRectF(fill.left(), fill.top(), fill.width(), fill.height() * 0.45), QColor(255, 255, 255, 40));
    }

    // Black text over a white one-pixel shadow: the shadow is the effect's
    // colour, the text keeps the control's own.
    p.setFont(font());
    const QString t = text();
    p.setPen(Qt::white);
    p.drawText(rect().translated(1, 1), Qt::AlignCenter, t);
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, t);
}

} // namespace md
