// An image control: a stretched picture, or a see-through click area.
#include "controls/Controls.h"

#include <QMouseEvent>

namespace md {

ImageBox::ImageBox(QWidget *parent) : QLabel(parent)
{
    // The picture is stretched over the whole label. With no system background, an empty box stays
    // see-through and only catches clicks.
    setScaledContents(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void ImageBox::setPicture(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        clear();
    else
        setPixmap(pixmap);
}

bool ImageBox::hasPicture() const
{
    return !pixmap().isNull();
}

void ImageBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_down = true;
}

void ImageBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    // A click counts only when the left button was pressed on the box and is released inside it.
    if (rect().contains(e->position().toPoint()))
        emit Click();
}

} // namespace md
