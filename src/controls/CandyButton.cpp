// A glossy push button with rounded corners: a coloured body, a light sheen
// over its upper half and a white caption.
#include "controls/Controls.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace md {

CandyButton::CandyButton(QWidget *parent) : QWidget(parent)
{
    setFont(tahomaFont(9));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void CandyButton::setCaption(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void CandyButton::click()
{
    if (isEnabled())
        emit Click();
}

QSize CandyButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 24, fm.height() + 12};
}

void CandyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin(body.height() / 2.0, 7.0);
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);

    // Body colours: blue when enabled, lighter under the pointer, deeper when
    // pressed, gray when disabled.
    QColor top(88, 148, 226);
    QColor bottom(24, 76, 168);
    QColor edge(16, 48, 112);
    if (!isEnabled()) {
        top = QColor(178, 182, 190);
        bottom = QColor(128, 132, 142);
        edge = QColor(110, 112, 120);
    } else if (m_down && m_hover) {
        top = QColor(40, 96, 184);
        bottom = QColor(20, 60, 140);
    } else if (m_hover) {
        top = QColor(118, 176, 246);
        bottom = QColor(36, 98, 198);
    }
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(shape, fill);

    // The sheen: a white wash over the upper half, fading downward.
    if (!(m_down && m_hover)) {
        const QRectF sheenRect(body.left() + 1.5, body.top() + 1.0, body.width() - 3.0, body.height() * 0.5);
        QPainterPath sheen;
        const qreal r = qMin(radius - 1.0, sheenRect.height() / 2.0);
        sheen.addRoundedRect(sheenRect, qMax<qreal>(r, 0), qMax<qreal>(r, 0));
        QLinearGradient wash(sheenRect.topLeft(), sheenRect.bottomLeft());
        wash.setColorAt(0, QColor(255, 255, 255, isEnabled() ? 150 : 110));
        wash.setColorAt(1, QColor(255, 255, 255, 25));
        p.fillPath(sheen, wash);
    }
    // A soft glow along the bottom edge, as light passing through the candy.
    QRadialGradient glow(QPointF(body.center().x(), body.bottom()), body.width() * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, isEnabled() ? 70 : 30));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, glow);

    p.setPen(QPen(edge, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (hasFocus() && isEnabled()) {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.0, Qt::DotLine));
        p.drawRoundedRect(body.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
    }

    // Caption: white with a faint dark shadow; the highlight colour under
    // the pointer; pale when disabled; one pixel lower while pressed.
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    QRect textRect = rect();
    if (m_down && m_hover)
        textRect.translate(1, 1);
    if (isEnabled()) {
        p.setPen(QColor(0, 0, 0, 90));
        p.drawText(textRect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
    QColor text = Qt::white;
    if (!isEnabled())
        text = QColor(236, 236, 240);
    else if (m_hover && m_highlight.isValid())
        text = m_highlight;
    p.setPen(text);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void CandyButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_down = true;
    m_hover = rect().contains(e->position().toPoint());
    update();
}

void CandyButton::mouseMoveEvent(QMouseEvent *e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (inside != m_hover) {
        m_hover = inside;
        update();
    }
}

void CandyButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    update();
    // A press that is dragged off the button and let go there is no click.
    if (rect().contains(e->position().toPoint()))
        click();
}

void CandyButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CandyButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void CandyButton::keyPressEvent(QKeyEvent *e)
{
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CandyButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        m_down = false;
        m_hover = false;
    }
    QWidget::changeEvent(e);
    update();
}

} // namespace md
