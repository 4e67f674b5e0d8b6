#pragma once
// The four ready-made controls of the windows, as small widgets, and the
// pictures they show. Colours given as numbers are 0x00BBGGRR values, the
// form the windows keep their colour constants in (255 is red, 65535
// yellow); see fromBgr().
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <utility>

namespace md {

QColor fromBgr(int bgr);
int toBgr(const QColor &color);

// The windows' fonts, sized in points at 96 dots per inch (9 pt is 12 pixels),
// so that text keeps its place among controls sized in twips. "굴림" falls
// back to NanumGothic or another Korean font; "Tahoma" to a plain sans serif,
// with Hangul from a Korean font.
QFont gulimFont(double pointSize = 9);
QFont tahomaFont(double pointSize = 9);

// A text label drawn with a one-pixel outline.
class Caption : public QWidget {
    Q_OBJECT
public:
    enum Alignment { Left = 0, Right = 2, Centre = 1 };
    explicit Caption(QWidget *parent = nullptr);
    void setCaption(const QString &text);
    QString caption() const { return m_text; }
    void setCaptionINColor(const QColor &color); // text colour (default white)
    QColor captionINColor() const { return m_in; }
    void setCaptionOUTColor(const QColor &color); // outline colour (default black)
    QColor captionOUTColor() const { return m_out; }
    void setAlignment(Alignment a);
    Alignment alignment() const { return m_align; }
    void setPointSize(double pt);
    QSize sizeHint() const override;

signals:
    void MouseDown(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_text;
    QColor m_in = Qt::white;
    QColor m_out = Qt::black;
    Alignment m_align = Left;
};

// A glossy push button.
class CandyButton : public QWidget {
    Q_OBJECT
public:
    explicit CandyButton(QWidget *parent = nullptr);
    void setCaption(const QString &text);
    QString caption() const { return m_text; }
    // Caption colour while the pointer is over the button (none: white).
    void setHighlightColor(const QColor &c)
    {
        m_highlight = c;
        update();
    }
    // Enabled is QWidget's own.
    void click(); // as a user's click: emits Click when enabled
    QSize sizeHint() const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString m_text;
    QColor m_highlight;
    bool m_down = false;
    bool m_hover = false;
};

// A picture with per-pixel alpha over the window beneath it; optionally in
// gray; clickable with any mouse button.
class AlphaImage : public QWidget {
    Q_OBJECT
public:
    explicit AlphaImage(QWidget *parent = nullptr);
    void setPicture(const QPixmap &pixmap);
    QPixmap picture() const { return m_pixmap; }
    void setGray(bool gray);
    bool gray() const { return m_gray; }
    QSize sizeHint() const override;

signals:
    void Click(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPixmap m_pixmap;
    QPixmap m_shown; // the picture as drawn: in gray when asked
    bool m_gray = false;
    Qt::MouseButtons m_pressed;
};
using aicAlphaImage = AlphaImage;

// A themed progress bar with "N%" text. Value stays within 0..Max; a Max
// below 1 becomes 1.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);
    void setMax(int max);
    int max() const { return m_max; }
    void setValue(int value);
    int value() const { return m_value; }
    QString text() const; // percentage of Max followed by "%"
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // What the bar shows for the current value: the percent and the fill width.
    std::pair<qint64, qint64> look() const;
    int m_max = 100;
    int m_value = 0;
};

// An image control: shows its picture stretched over its area, or nothing at
// all when it has none; either way it takes clicks (the windows lay such
// see-through click areas over larger pictures).
class ImageBox : public QLabel {
    Q_OBJECT
public:
    explicit ImageBox(QWidget *parent = nullptr);
    void setPicture(const QPixmap &pixmap); // a null pixmap removes the picture
    bool hasPicture() const;
signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool m_down = false;
};

// The pictures of the windows, drawn once per size and cached. Each is drawn
// to the size asked for.
namespace Pictures {
QPixmap musicNote(int size);      // musical-note icon
QPixmap gearClock(int size);      // gear with a small clock
QPixmap redCross(int size);       // red square with a white cross
QPixmap digit(int d, QSize size); // a digit picture 0..9
QPixmap header(QSize size);       // header background
QPixmap panel(QSize size);        // panel background
QPixmap listBackground(QSize size);
QPixmap playerBar(QSize size);         // round play, square, skip-back, skip-forward, reflection
QPixmap chevrons(int size, bool left); // blue double chevron
QPixmap openBook(int size);            // open blue book
QPixmap blueStar(int size);
QPixmap warningTriangle(int size); // yellow warning triangle
QPixmap stripedPanel(QSize size);  // dark-red striped panel with rounded corners
QPixmap stripedMirror(QSize size); // its fading mirror image
QPixmap decoration(QSize size);    // a plain decorative strip
} // namespace Pictures

} // namespace md
