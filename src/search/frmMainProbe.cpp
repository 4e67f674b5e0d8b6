// The advanced-search probe of one result row.
#include "search/frmMain.h"

#include "platform/WebBrowser.h"

namespace md {

void frmMain::probeRow(const QString &postAddress, const DomElement &anchor, QString &musicAddress)
{
    // Until the probe of a post's music file is built, the post gets its
    // plain row.
    Q_UNUSED(postAddress);
    Q_UNUSED(musicAddress);
    addResultRow(anchor.outerText());
}

} // namespace md
