// A text label drawn with a one-pixel outline on a see-through background.
#include "controls/Controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace md {

Caption::Caption(QWidget *parent) : QWidget(parent)
{
    setFont(gulimFont(9));
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void Caption::setCaption(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Caption::setCaptionINColor(const QColor &color)
{
    m_in = color;
    update();
}

void Caption::setCaptionOUTColor(const QColor &color)
{
    m_out = color;
    update();
}

void Caption::setAlignment(Alignment a)
{
    m_align = a;
    update();
}

void Caption::setPointSize(double pt)
{
    const QFont sized = gulimFont(pt);
    QFont f = font();
    f.setPixelSize(sized.pixelSize());
    setFont(f);
    updateGeometry();
    update();
}

QSize Caption::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height() + 2};
}

void Caption::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    // One pixel kept free on every side for the outline.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    flags |= m_align == Right ? Qt::AlignRight : m_align == Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    // The outline is the text stamped at its eight one-pixel neighbours, which
    // keeps the glyphs crisp at small sizes where a stroked path would blur.
    p.setPen(m_out);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0)
                p.drawText(area.translated(dx, dy), flags, m_text);
        }
    }
    p.setPen(m_in);
    p.drawText(area, flags, m_text);
}

void Caption::mousePressEvent(QMouseEvent *e)
{
    emit MouseDown(e->button());
}

} // namespace md
