#pragma once
// The notice windows are given by their outer size, frame included. The
// frame is the desktop's, so the client area is the outer size less the
// borders and caption bar of a usual desktop frame.
#include "controls/Form.h"

#include <QMargins>
#include <QSize>

namespace md {

// Borders and caption bar in pixels: a fixed single border, and a sizable one.
inline QMargins usualFrame(bool sizable)
{
    return sizable ? QMargins(4, 27, 4, 4) : QMargins(3, 25, 3, 3);
}

// The client size in pixels of a window of the given outer size in twips.
inline QSize clientForOuter(int widthTwips, int heightTwips, bool sizable)
{
    const QMargins m = usualFrame(sizable);
    return QSize(tw(widthTwips) - m.left() - m.right(), tw(heightTwips) - m.top() - m.bottom());
}

} // namespace md
