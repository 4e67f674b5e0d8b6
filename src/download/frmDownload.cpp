#include "download/frmDownload.h"

#include "common/HandlerTrap.h"
#include "controls/Controls.h"
#include "download/DownloadText.h"
#include "download/UntrappedHandler.h"
#include "network/Transfer.h"
#include "player/MediaPlayer.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

namespace md {

namespace {

const QString kSection = QStringLiteral("Setting");
const QString kPathKey = QStringLiteral("DownloadPath");

} // namespace

frmDownload &frmDownload::instance()
{
    static frmDownload *form = new frmDownload;
    return *form;
}

frmDownload::frmDownload() : m_ine(new Transfer), m_probe(new Transfer)
{
    m_ine->RequestTimeout = 60;
    m_probe->RequestTimeout = 60;
}

frmDownload::~frmDownload() = default;

void frmDownload::Form_Load()
{
    trapped(*this, "2x0000005", [&] {
        const QString folder = Settings::text(kSection, kPathKey, QCoreApplication::applicationDirPath());
        // Setting the text raises Change when it differs from the empty box,
        // which stores the value straight back.
        m_ui.txtPath->setText(folder);
    });
}

bool frmDownload::Form_Unload()
{
    // A failure of this handler's own trap asks to close again: let it.
    if (m_unloadTrapping)
        return true;
    bool allow = true;
    m_unloadTrapping = true;
    trapped(*this, "2x0000006", [&] {
        if (IsDown) {
            Platform::get().beep();
            allow = false;
        }
    });
    m_unloadTrapping = false;
    return allow;
}

void frmDownload::controlsReleased()
{
    if (m_ui.Timer1)
        m_ui.Timer1->stop();
    if (m_ui.W)
        m_ui.W->stop();
    m_ui = Ui{};
    releaseTransfers();
}

void frmDownload::releaseTransfers()
{
    // Waits on either control end at once; the waiting handler then finds
    // the window closed and stops.
    ++m_probeSerial;
    m_probe->Cancel();
    m_ine->Cancel();
}

void frmDownload::CandyButton3_Click()
{
    untrapped("CandyButton3_Click", [&] { Unload(); });
}

void frmDownload::Timer1_Timer()
{
    if (!isLoaded())
        return;
    try {
        m_ui.capDown->setCaption(speedText(DownBytes, TickBytes));
    } catch (...) {
        // Only the display: the counters still move.
    }
    TickBytes = DownBytes;
}

void frmDownload::txtPath_Change()
{
    trapped(*this, "2x0000007", [&] {
        if (!m_ui.txtPath)
            return;
        Settings::setText(kSection, kPathKey, m_ui.txtPath->text());
    });
}

QString frmDownload::ReciveFolder()
{
    QString folder;
    trapped(*this, "2x000000A", [&] {
        folder = Platform::get().browseForFolder(window(), QStringLiteral("음악을 저장할 곳을 선택하세요."));
    });
    return folder;
}

void frmDownload::CandyButton2_Click()
{
    untrapped("CandyButton2_Click", [&] {
        if (!isLoaded())
            return;
        HandlerScope scope(*this);
        const quint64 gen = generation();
        const QString folder = ReciveFolder();
        // After a trap that closed the window there is no box left to write.
        if (!alive(gen))
            return;
        m_ui.txtPath->setText(folder);
    });
}

void frmDownload::Image4_Click()
{
    untrapped("Image4_Click", [&] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(DownURL);
    });
}

void frmDownload::MakeFolderPath(QString folder)
{
    try {
        makeFolderPath(folder);
    } catch (...) {
        // Reports nothing: a folder it failed to make shows up when the
        // target file cannot be opened.
    }
}

} // namespace md
