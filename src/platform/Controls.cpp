// Placeholder until the controls land.
#include "platform/Controls.h"
#include <QMouseEvent>
#include <QPainter>
namespace md {
// Colours are stored as BGR integers, with red in the low byte and blue in the third: 0x0000FF is
// (255,0,0) and 0xFF0000 is (0,0,255). toBgr is the inverse and drops alpha.
QColor fromBgr(int bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }
int toBgr(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
Caption::Caption(QWidget *parent) : QWidget(parent) {}
void Caption::setCaption(const QString &t) { m_text = t; update(); }
void Caption::setCaptionINColor(const QColor &c) { m_in = c; update(); }
void Caption::setCaptionOUTColor(const QColor &c) { m_out = c; update(); }
void Caption::setAlignment(Alignment a) { m_align = a; update(); }
void Caption::setPointSize(double pt) { QFont f = font(); f.setPointSizeF(pt); setFont(f); }
// Draws the caption text in the m_in colour only; m_out and m_align do not affect painting here.
void Caption::paintEvent(QPaintEvent *) { QPainter p(this); p.setPen(m_in); p.drawText(rect(), m_text); }
// Reports which mouse button was pressed through the MouseDown signal.
void Caption::mousePressEvent(QMouseEvent *e) { emit MouseDown(e->button()); }
CandyButton::CandyButton(QWidget *parent) : QWidget(parent) {}
void CandyButton::setCaption(const QString &t) { m_text = t; update(); }
// Both the mouse and a programmatic call go through here, and a disabled button emits nothing.
void CandyButton::click() { if (isEnabled()) emit Click(); }
void CandyButton::paintEvent(QPaintEvent *) { QPainter p(this); p.fillRect(rect(), Qt::darkBlue); p.setPen(Qt::white); p.drawText(rect(), Qt::AlignCenter, m_text); }
void CandyButton::mousePressEvent(QMouseEvent *) { m_down = true; }
// A release clicks only after a press on this widget, and m_down is cleared either way.
void CandyButton::mouseReleaseEvent(QMouseEvent *) { if (m_down) click(); m_down = false; }
void CandyButton::enterEvent(QEnterEvent *) {}
void CandyButton::leaveEvent(QEvent *) {}
void CandyButton::keyPressEvent(QKeyEvent *) {}
AlphaImage::AlphaImage(QWidget *parent) : QWidget(parent) {}
void AlphaImage::setPicture(const QPixmap &p) { m_pixmap = p; update(); }
void AlphaImage::setGray(bool g) { m_gray = g; update(); }
void AlphaImage::paintEvent(QPaintEvent *) { QPainter p(this); p.drawPixmap(rect(), m_pixmap); }
void AlphaImage::mousePressEvent(QMouseEvent *e) { emit Click(e->button()); }
ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent) {}
// The maximum is kept at 1 or more so text() never divides by zero, and the current value is
// pulled down to a new, smaller maximum.
void ProgressBar::setMax(int m) { m_max = m < 1 ? 1 : m; if (m_value > m_max) m_value = m_max; update(); }
// Clamps the value into 0..m_max: with a maximum of 10, setting -3 gives 0 and setting 12 gives
// 10.
void ProgressBar::setValue(int v) { m_value = v < 0 ? 0 : (v > m_max ? m_max : v); update(); }
// Integer percentage rounded down: 1 of 3 shows "33%".
QString ProgressBar::text() const { return QString::number(m_value * 100 / m_max) + QLatin1Char('%'); }
void ProgressBar::paintEvent(QPaintEvent *) {}
ImageBox::ImageBox(QWidget *parent) : QLabel(parent) {}
void ImageBox::mousePressEvent(QMouseEvent *) { emit Click(); }
namespace Pictures {
// Each picture below is a transparent pixmap of the requested size; the ones given an int are
// square, s by s.
static QPixmap blank(QSize s) { QPixmap p(s); p.fill(Qt::transparent); return p; }
QPixmap musicNote(int s) { return blank({s, s}); }
QPixmap gearClock(int s) { return blank({s, s}); }
QPixmap redCross(int s) { return blank({s, s}); }
QPixmap digit(int, QSize s) { return blank(s); }
QPixmap header(QSize s) { return blank(s); }
QPixmap panel(QSize s) { return blank(s); }
QPixmap listBackground(QSize s) { return blank(s); }
QPixmap playerBar(QSize s) { return blank(s); }
QPixmap chevrons(int s, bool) { return blank({s, s}); }
QPixmap openBook(int s) { return blank({s, s}); }
QPixmap blueStar(int s) { return blank({s, s}); }
QPixmap warningTriangle(int s) { return blank({s, s}); }
QPixmap stripedPanel(QSize s) { return blank(s); }
QPixmap stripedMirror(QSize s) { return blank(s); }
QPixmap decoration(QSize s) { return blank(s); }
} // namespace Pictures
} // namespace md
