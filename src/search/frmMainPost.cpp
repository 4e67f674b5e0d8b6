// Opening a result: fetch the post, find its music file, hand it to the
// download window.
#include "search/frmMain.h"

#include "common/ErrorReportContext.h"
#include "common/HandlerTrap.h"
#include "common/WindowLinks.h"
#include "network/Transfer.h"
#include "search/MusicAddress.h"
#include "search/ResultState.h"
#include "search/SearchPage.h"
#include "system/Failure.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QTreeWidget>

namespace md {

namespace {
// Only the head of a post is read: the music address stands near its title.
constexpr qint64 kPostPieceBytes = 8192;
} // namespace

QString frmMain::fetchPost(const QString &address)
{
    const quint64 gen = generation();
    Ine()->Execute(address);
    // A second double click during this wait fails its own request and
    // closes the window; this handler then stops here.
    while (Ine() && Ine()->StillExecuting()) {
        Platform::get().idle();
        checkAlive(gen, true);
    }
    checkAlive(gen, true);
    Ine()->waitWhileExecuting(false);
    const QString text = Ine()->GetChunkText(kPostPieceBytes);
    checkAlive(gen, true);
    return text;
}

void frmMain::lstResult_DblClick()
{
    const quint64 gen = generation();
    trapped(
        *this, "0x0000008",
        [&] {
            QTreeWidgetItem *item = lstResult()->currentItem();
            if (!item)
                throw Failure::noObject();
            if (item->text(0) == kExternalSiteRow)
                return;
            const int row = lstResult()->indexOfTopLevelItem(item) + 1;
            ErrorReportContext::get().selectedIndex = row;
            const ResultState &state = ResultState::get();
            if (!state.hasSlot(row))
                throw Failure::subscript();
            const QString postAddress = state.resultUrls.at(row);

            const QString text = fetchPost(postAddress);
            const MusicAddress found = findMusicAddress(text, Settings::attachmentServer());
            Ine()->Cancel();
            if (found.kind == MusicAddress::NoEmbeddedObject) {
                ShowError();
                return;
            }
            openDownload(found.address);
        },
        [&] {
            if (alive(gen) && Ine())
                Ine()->Cancel();
        });
}

QString frmMain::GetFile(const QString &postAddress, QString &musicAddress)
{
    QString tag;
    trapped(*this, "0xCAE3", [&] {
        const QString text = fetchPost(postAddress);
        Ine()->Cancel();
        const MusicAddress found = findMusicAddress(text, Settings::attachmentServer());
        if (found.kind != MusicAddress::NoEmbeddedObject)
            musicAddress = found.address;
        tag = musicTypeTag(found);
    });
    return tag;
}

} // namespace md
