/*
 * Builds the disclaimer window once: a mirror strip, a panel, a warning triangle and three caption
 * lines. All of them are children of the form's window, held through guarded pointers.
 * controlsReleased drops those pointers when the window's controls go, after which the accessors
 * return null. Closing the window shows the main window and always lets the close go ahead.
 */
#include "report/frmWarning.h"

#include "common/WindowLinks.h"
#include "controls/Controls.h"
#include "report/OuterSize.h"

#include <QLabel>

namespace md {

frmWarning &frmWarning::instance()
{
    // Built on the first call and kept for the program's life; the object is never deleted.
    static frmWarning *form = new frmWarning;
    return *form;
}

QLabel *frmWarning::Image1() const { return m_image1.data(); }
QLabel *frmWarning::Image2() const { return m_image2.data(); }
AlphaImage *frmWarning::aicAlphaImage1() const { return m_triangle.data(); }

void frmWarning::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("사용 전 주의 사항 [닫기 = 동의]"));
    const QSize client = clientForOuter(5850, 1980, false);
    setFixedClient(window, client.width() * 15, client.height() * 15);
    window->setWindowIcon(QIcon(Pictures::blueStar(32)));

    // The mirror image lies under the panel, and the panel behind the rest.
    m_image2 = new QLabel(window);
    m_image2->setGeometry(twRect(135, 1400, 5550, 600));
    m_image2->setPixmap(Pictures::stripedMirror(QSize(370, 40)));
    m_image1 = new QLabel(window);
    m_image1->setGeometry(twRect(120, 120, 5610, 1350));
    m_image1->setPixmap(Pictures::stripedPanel(QSize(374, 90)));

    m_triangle = new AlphaImage(window);
    m_triangle->setGeometry(twRect(600, 480, 720, 720));
    m_triangle->setPicture(Pictures::warningTriangle(tw(720)));

    struct CaptionPlace {
        const char *text;
        QRect place;
    };
    const CaptionPlace places[3] = {
        {"이 프로그램 사용하여금 생기는 모든", twRect(1680, 480, 4095, 255)},
        {"긍정적이든 부정적이든 모든 책임은", twRect(1680, 720, 4095, 255)},
        {"사용자에게 있습니다,", twRect(1680, 960, 3855, 255)},
    };
    for (int i = 0; i < 3; ++i) {
        auto *c = new Caption(window);
        c->setFont(gulimFont(9));
        c->setCaption(QString::fromUtf8(places[i].text));
        c->setGeometry(places[i].place);
        m_captions[i] = c;
    }
}

void frmWarning::controlsReleased()
{
    m_image1.clear();
    m_image2.clear();
    m_triangle.clear();
    for (auto &c : m_captions)
        c.clear();
}

bool frmWarning::Form_Unload()
{
    try {
        showMainWindow();
    } catch (...) {
        // The main window traps its own load's failures; nothing else can
        // stop the disclaimer from closing.
    }
    return true;
}

} // namespace md
