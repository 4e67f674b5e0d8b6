/*
 * Drives the main window: its load, the search buttons that move through result pages 0 to 99, and
 * the waits and busy-panel slides around a page load. Each handler runs its body through trapped
 * under its own location code. The current page number lives in ErrorReportContext, which the
 * buttons and printSPage share. Every wait records the window generation before waiting and calls
 * checkAlive afterwards, so a window closed or reloaded meanwhile ends the caller with WindowGone.
 */
#include "search/frmMain.h"

#include "common/ErrorReportContext.h"
#include "common/HandlerTrap.h"
#include "common/Version.h"
#include "controls/Controls.h"
#include "network/Transfer.h"
#include "network/WebBrowser.h"
#include "player/MediaPlayer.h"
#include "search/ClockWait.h"
#include "system/Failure.h"
#include "system/Platform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace md {

frmMain &frmMain::instance()
{
    // Created once on first use and never deleted, so the reference stays valid for the whole run.
    static frmMain *form = new frmMain;
    return *form;
}

QPixmap frmMain::imglst1(int index) const
{
    // Index 1 to 10 maps to array slots 0 to 9; anything else throws.
    if (index < 1 || index > int(m_digitPictures.size()))
        throw Failure::invalidArgument();
    return m_digitPictures[index - 1];
}

void frmMain::Form_Load()
{
    trapped(*this, "0x0000005", [this] {
        capVersion()->setCaption(GetVersionText());
        Show();
        refreshTop();
        // Only after the chart: the one result column fills the list, and the
        // hidden no-music panel moves over the middle of the window.
        lstResult()->setColumnWidth(0, lstResult()->width());
        picError()->move(picError()->x(), tw(1320));
        picError()->move(tw(2520), picError()->y());
    });
}

void frmMain::controlsReleased()
{
    m_ui = Ui();
}

void frmMain::checkAlive(quint64 gen, bool wasLoaded) const
{
    // A window that was not loaded when the wait began is never checked.
    if (wasLoaded && !alive(gen))
        throw WindowGone{};
}

// ---- waits and panels

void frmMain::WaitTime(double milliseconds, bool pump)
{
    const quint64 gen = generation();
    const bool wasLoaded = isLoaded();
    md::WaitTime(milliseconds, pump);
    checkAlive(gen, wasLoaded);
}

void frmMain::WaitBusy()
{
    const quint64 gen = generation();
    WaitTime(500, true);
    // The browser ends its busy state within its own time limit, so this
    // loop ends for a page that never finishes too.
    while (W()->Busy()) {
        // Each idle pass is followed by a check, so closing the window during the busy loop ends
        // it at once.
        Platform::get().idle();
        checkAlive(gen, true);
    }
}

void frmMain::WorkShow()
{
    window()->setEnabled(false);
    picWork()->setVisible(true);
    // Each step waits 10 ms with events pumped, so the panel slides in visibly while the window
    // stays disabled.
    for (int16_t x = 10000; x >= 4200; x -= 500) {
        picWork()->move(tw(x), picWork()->y());
        WaitTime(10, true);
    }
}

void frmMain::WorkHide()
{
    window()->setEnabled(true);
    for (int16_t x = 4200; x <= 10000; x += 500) {
        picWork()->move(tw(x), picWork()->y());
        WaitTime(10, true);
    }
    picWork()->setVisible(false);
}

void frmMain::ShowError()
{
    picError()->setVisible(true);
}

void frmMain::CandyButton1_Click()
{
    trapped(*this, "0x0000001", [this] { picError()->setVisible(false); });
}

// ---- the search commands

void frmMain::cmdSearch_Click()
{
    trapped(*this, "0x0000004", [this] {
        ErrorReportContext &ctx = ErrorReportContext::get();
        ctx.pageNumber = 0;
        printSPage(ctx.pageNumber);
    });
}

void frmMain::cmdNext_Click()
{
    trapped(*this, "0x0000002", [this] {
        ErrorReportContext &ctx = ErrorReportContext::get();
        // Page 99, shown as "100", is the last; Next does nothing there.
        if (ctx.pageNumber == 99)
            return;
        ctx.pageNumber = static_cast<int16_t>(ctx.pageNumber + 1);
        printSPage(ctx.pageNumber);
    });
}

void frmMain::cmdPrev_Click()
{
    trapped(*this, "0x0000003", [this] {
        ErrorReportContext &ctx = ErrorReportContext::get();
        // Page 0 is the first; Prev does nothing there.
        if (ctx.pageNumber == 0)
            return;
        ctx.pageNumber = static_cast<int16_t>(ctx.pageNumber - 1);
        printSPage(ctx.pageNumber);
    });
}

void frmMain::txtKeyword_KeyDown(int16_t &keyCode, int shift)
{
    Q_UNUSED(shift);
    trapped(*this, "0x0000010", [this, &keyCode] {
        // 13 is the Enter code that the keyword box's key filter passes for both Return and keypad
        // Enter.
        if (keyCode == 13)
            cmdSearch_Click();
    });
}

void frmMain::showDigits(int first, int second)
{
    // Digit d uses picture d + 1; the digits are kept for digitShownA and digitShownB.
    imgA()->setPixmap(imglst1(first + 1));
    m_digitA = first;
    imgB()->setPixmap(imglst1(second + 1));
    m_digitB = second;
}

} // namespace md
