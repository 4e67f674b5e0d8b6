// Colours and fonts shared by the ready-made controls.
#include "controls/Controls.h"

#include <QtMath>

namespace md {

// Byte 0 is red, byte 1 green and byte 2 blue; the top byte is masked off, so 0x01FF0000 still
// gives pure blue.
QColor fromBgr(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

int toBgr(const QColor &c)
{
    // Alpha is dropped, so the result always lies in 0..0xFFFFFF.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

namespace {
QFont sizedFont(const QStringList &families, double pointSize)
{
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(QFont::SansSerif);
    // Pixel size, unlike point size, does not follow the screen's dpi, so text keeps its place
    // among the controls. For example, 7.5 pt gives 10 pixels, and the smallest sizes still give
    // 1.
    f.setPixelSize(qMax(1, qRound(pointSize * 96.0 / 72.0)));
    return f;
}
} // namespace

QFont gulimFont(double pointSize)
{
    return sizedFont({QStringLiteral("굴림"), QStringLiteral("Gulim"), QStringLiteral("NanumGothic"),
                      QStringLiteral("NanumBarunGothic"), QStringLiteral("Noto Sans CJK KR")},
                     pointSize);
}

QFont tahomaFont(double pointSize)
{
    return sizedFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic"),
                      QStringLiteral("Noto Sans CJK KR")},
                     pointSize);
}

} // namespace md
