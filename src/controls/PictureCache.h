#pragma once
// Drawing and caching of the windows' pictures: each picture is drawn once
// per size, antialiased, on a transparent ground.
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <functional>

namespace md::Pictures {

using Draw = std::function<void(QPainter &, const QSizeF &)>;

inline QImage drawImage(QSize size, const Draw &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    draw(p, QSizeF(size));
    return image;
}

inline QPixmap cached(const QString &name, QSize size, const Draw &draw)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    const QString key = QStringLiteral("md-picture:%1:%2x%3").arg(name).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap::fromImage(drawImage(size, draw));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Scales the painter so that a picture designed on a width x height grid
// fills the asked size.
inline void designGrid(QPainter &p, const QSizeF &size, qreal width, qreal height)
{
    p.scale(size.width() / width, size.height() / height);
}

// The picture's lower rows mirrored and fading out downward, as a reflection
// on a glossy floor.
inline QImage fadingMirror(const QImage &source, int height, qreal startOpacity)
{
    QImage mirror = source.mirrored(false, true).copy(0, 0, source.width(), height);
    mirror = mirror.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&mirror);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, QColor(0, 0, 0, qRound(255 * startOpacity)));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(mirror.rect(), fade);
    return mirror;
}

} // namespace md::Pictures
