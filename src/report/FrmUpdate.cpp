#include "report/FrmUpdate.h"

#include "controls/Controls.h"
#include "report/OuterSize.h"
#include "report/PageView.h"
#include "report/ReportText.h"
#include "report/frmWarning.h"
#include "system/Platform.h"
#include "system/Settings.h"

namespace md {

FrmUpdate &FrmUpdate::instance()
{
    static FrmUpdate *form = new FrmUpdate;
    return *form;
}

PageView *FrmUpdate::W() const { return m_W.data(); }

void FrmUpdate::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("업데이트 내용"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->resize(clientForOuter(12870, 9870, true));
    window->setWindowIcon(QIcon(Pictures::openBook(32)));

    // The page is the rearmost control; the labels stand in front of it.
    m_W = new PageView(window);
    m_W->setGeometry(twRect(0, 0, 8535, 6135));

    struct CaptionPlace {
        const char *text;
        QRect place;
    };
    const CaptionPlace places[4] = {
        {"Melodrift 은 Vorinel와 함께합니다.", twRect(120, 0, 3975, 495)},
        {"해당 사이트는 사용자의 편리를 위해 개설되었습니다.", twRect(120, 360, 6735, 255)},
        {"반드시 해당 내용을 숙지하여 사용하십시오.", twRect(120, 600, 4815, 255)},
        {"버그는 이곳에 신고해여주세요", twRect(120, 840, 5895, 255)},
    };
    for (int i = 0; i < 4; ++i) {
        auto *c = new Caption(window);
        c->setFont(gulimFont(9));
        c->setCaption(QString::fromUtf8(places[i].text));
        c->setGeometry(places[i].place);
        c->raise();
        m_captions[i] = c;
    }
    m_captions[1]->setCaptionINColor(fromBgr(65535));
    m_captions[2]->setCaptionOUTColor(fromBgr(255));
    onClick(m_captions[1].data(), &Caption::MouseDown, [this](Qt::MouseButton b) { Caption2_MouseDown(b); });
    connect(window, &FormWindow::resized, this, &FrmUpdate::Form_Resize);
}

void FrmUpdate::controlsReleased()
{
    m_W.clear();
    for (auto &c : m_captions)
        c.clear();
}

void FrmUpdate::Form_Load()
{
    // No wait: the page loads while the notice is shown and read.
    m_W->Navigate(report::makerBlogPage());
}

void FrmUpdate::Form_Resize()
{
    if (FormWindow *w = window(); w && m_W)
        m_W->setGeometry(0, 0, w->width(), w->height());
}

void FrmUpdate::Caption2_MouseDown(Qt::MouseButton)
{
    try {
        Platform::get().openUrl(Settings::makerBlog() + QStringLiteral("/"));
    } catch (...) {
        // The desktop browser failing to start changes nothing here.
    }
}

bool FrmUpdate::Form_Unload()
{
    // While the page still loads the close is refused, silently; the
    // loader's time limit ends the loading, so a later request succeeds.
    if (m_W && m_W->Busy())
        return false;
    try {
        frmWarning::instance().Show();
    } catch (...) {
    }
    return true;
}

} // namespace md
