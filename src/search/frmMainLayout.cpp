// The main window's controls, placed as designed (twips, 15 to the pixel).
#include "search/frmMain.h"

#include "controls/Controls.h"
#include "network/Transfer.h"
#include "network/WebBrowser.h"
#include "player/MediaPlayer.h"

#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace md {

namespace {

// The keyboard's Enter as the key code the handler knows.
constexpr int16_t kKeyReturn = 13;

// Hands the keyword box's key presses to its KeyDown handler.
class KeyDownFilter : public QObject {
public:
    // Parented to the keyword box, so it is deleted together with it.
    explicit KeyDownFilter(QObject *parent) : QObject(parent) {}

protected:
    // Every key press goes to txtKeyword_KeyDown; only Enter is consumed, so other keys still
    // reach the line edit.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Masking with 0x7fff keeps the code non-negative in int16_t; Qt's high key codes lose
            // their upper bits, so Qt::Key_Return alone would become 4.
            int16_t code = static_cast<int16_t>(key->key() & 0x7fff);
            // Return and keypad Enter both become 13, the code the handler tests.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                code = kKeyReturn;
            // Shift, Control and Alt sit in bits 25 to 27 of the modifiers, so the shift puts them
            // in bits 0 to 2.
            frmMain::instance().txtKeyword_KeyDown(code, int(key->modifiers() >> 25) & 7);
            // code is read after the call because the handler takes it by reference and may change
            // it.
            if (code == kKeyReturn)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QFont captionFont(double points = 9.0)
{
    return gulimFont(points);
}

template <typename T>
T *place(T *widget, int left, int top, int width, int height)
{
    // All positions and sizes here are in twips; twRect turns them into a pixel rectangle.
    widget->setGeometry(twRect(left, top, width, height));
    return widget;
}

Caption *caption(QWidget *parent, const QString &text, int left, int top, int width, int height,
                 double points = 9.0)
{
    // Created as a child of parent, so the parent owns and deletes it.
    auto *c = place(new Caption(parent), left, top, width, height);
    c->setFont(captionFont(points));
    c->setCaption(text);
    return c;
}

CandyButton *candy(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *b = place(new CandyButton(parent), left, top, width, height);
    b->setFont(tahomaFont(9));
    b->setCaption(text);
    return b;
}

ImageBox *picture(QWidget *parent, const QPixmap &pixmap, int left, int top, int width, int height)
{
    auto *image = place(new ImageBox(parent), left, top, width, height);
    // The picture is stretched to fill the box.
    image->setScaledContents(true);
    image->setPixmap(pixmap);
    return image;
}

AlphaImage *icon(QWidget *parent, const QPixmap &pixmap, int left, int top)
{
    // Every icon is 720 twips square.
    auto *image = place(new AlphaImage(parent), left, top, 720, 720);
    image->setPicture(pixmap);
    return image;
}

QTreeWidget *reportList(QWidget *parent, int left, int top, int width, int height)
{
    auto *list = place(new QTreeWidget(parent), left, top, width, height);
    // Rows are plain records: no tree decoration, single whole-row selection, no editing and no
    // sorting, so row order stays insertion order.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // Columns keep the widths the caller sets instead of stretching the last one.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->setFont(captionFont());
    QPalette pal = list->viewport()->palette();
    // The background is a picture made for the list's size at this moment, set as the viewport's
    // base brush.
    pal.setBrush(QPalette::Base, QBrush(Pictures::listBackground(list->size())));
    list->viewport()->setPalette(pal);
    list->viewport()->setAutoFillBackground(true);
    return list;
}

} // namespace

// Creates and places every control, fills the digit pictures and connects the clicks; later
// children lie above earlier ones, so creation order sets the stacking.
void frmMain::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("Melodrift 2"));
    // 10515 by 5715 twips is 701 by 381 pixels.
    setFixedClient(window, 10515, 5715);

    // Decorative pictures first, so that every other control lies above them.
    m_ui.img_Header = picture(window, Pictures::header(twRect(0, 0, 10305, 1395).size()), 120, 120, 10305, 1395);
    // Each decoration picture is made at the pixel size of its own box.
    m_ui.Image1 = picture(window, Pictures::decoration(twRect(0, 0, 10155, 555).size()), 146, 1400, 10155, 555);
    m_ui.Image2 = picture(window, Pictures::decoration(twRect(0, 0, 8580, 1200).size()), 720, 4680, 8580, 1200);
    m_ui.Image3 = picture(window, Pictures::decoration(twRect(0, 0, 1305, 300).size()), 4400, 4440, 1305, 300);
    m_ui.Image4 = picture(window, Pictures::decoration(twRect(0, 0, 8775, 435).size()), 690, 5280, 8775, 435);
    m_ui.Image12 = picture(window, Pictures::decoration(twRect(0, 0, 1305, 300).size()), 2240, 4440, 1305, 300);

    m_ui.aicAlphaImage1 = icon(window, Pictures::musicNote(tw(720)), 360, 360);
    m_ui.Caption1 = caption(window, QStringLiteral("Melodrift 2"), 1320, 360, 2415, 255);
    m_ui.capVersion = caption(window, QStringLiteral("vx.x.x.x"), 2760, 360, 1215, 255);
    m_ui.Caption2 = caption(window, QStringLiteral("Made By tarn_vex"), 8520, 360, 2415, 255);
    m_ui.Caption3 = caption(window, QStringLiteral("검 색 어 :"), 1320, 720, 1815, 375);
    m_ui.txtKeyword = place(new QLineEdit(window), 2280, 720, 6255, 375);
    txtKeyword()->setFont(captionFont());
    // Hands the box's key presses to txtKeyword_KeyDown.
    txtKeyword()->installEventFilter(new KeyDownFilter(txtKeyword()));
    m_ui.cmdSearch = candy(window, QStringLiteral("검 색"), 8640, 720, 1455, 375);
    // 12632256 is 0xC0C0C0 in BGR order, a light grey.
    cmdSearch()->setHighlightColor(fromBgr(12632256));

    m_ui.lstResult = reportList(window, 240, 1560, 5415, 2295);
    lstResult()->setHeaderLabels({QStringLiteral("검색 결과 (최대 폐이지당 10개 표시)")});
    // A narrow start width; Form_Load later widens the single column to the list's full width.
    lstResult()->setColumnWidth(0, tw(1440));
    m_ui.Caption4 = caption(window, QStringLiteral("최신음악 (Based By Cyworld Music TOP 100)"), 5760, 1560, 4575, 255);
    m_ui.lstTop = reportList(window, 5760, 1920, 4575, 2295);
    lstTop()->setHeaderLabels({QStringLiteral("타이틀"), QStringLiteral("아티스트")});
    lstTop()->setColumnWidth(0, tw(2840));
    lstTop()->setColumnWidth(1, tw(1540));
    m_ui.capTime = caption(window, QStringLiteral("로딩중..."), 5760, 4320, 4575, 255);
    // 65535 is 0x00FFFF in BGR order, full red and green, which is yellow.
    capTime()->setCaptionINColor(fromBgr(65535));
    capTime()->setAlignment(Caption::Right);

    m_ui.chkType = place(new QCheckBox(QStringLiteral("고급 검색 [느림]"), window), 240, 3960, 1815, 255);
    chkType()->setFont(captionFont());
    chkType()->setAutoFillBackground(true);
    QPalette white = chkType()->palette();
    white.setColor(QPalette::Window, Qt::white);
    chkType()->setPalette(white);
    m_ui.cmdPrev = candy(window, QStringLiteral("< 이전"), 2280, 3960, 1215, 495);
    // The digit pictures must exist before imgA and imgB take picture 1, the digit 0.
    for (int d = 0; d < 10; ++d)
        m_digitPictures[d] = Pictures::digit(d, twRect(0, 0, 390, 780).size());
    m_ui.imgA = picture(window, imglst1(1), 3600, 3960, 390, 780);
    m_ui.imgB = picture(window, imglst1(1), 3960, 3960, 390, 780);
    // Both digit pictures start at 0, matching what digitShownA and digitShownB report.
    m_digitA = m_digitB = 0;
    m_ui.cmdNext = candy(window, QStringLiteral("다음 >"), 4440, 3960, 1215, 495);
    m_ui.Label1 = place(new QLabel(QStringLiteral("고급 검색은 현재 'Beta'버젼 입니다 불완전합니다."), window), 120, 4320,
                   2175, 495);
    Label1()->setFont(captionFont());
    Label1()->setWordWrap(true);

    // The busy panel: visible at its design place until the first slide.
    auto *work = place(new QLabel(window), 4200, 2040, 8295, 1455);
    work->setPixmap(Pictures::panel(work->size()));
    m_ui.picWork = work;
    m_ui.aicAlphaImage2 = icon(work, Pictures::gearClock(tw(720)), 360, 360);
    m_ui.Caption5 = caption(work, QStringLiteral("데이터 처리중.."), 1440, 120, 6735, 495, 15.75);
    m_ui.Caption6 = caption(work, QStringLiteral("이 작업은 길이는 개인 PC 환경에 따라 다릅니다."), 1440, 720, 6735, 255);
    m_ui.Caption7 = caption(work, QStringLiteral("대부분 몇초 걸립니다. 잠시만 기다려 주십시오."), 1440, 960, 6735, 255);

    // The no-music panel: hidden, outside the client area until the load
    // handler moves it over the middle of the window.
    auto *error = place(new QLabel(window), 9120, 6480, 5535, 2895);
    error->setPixmap(Pictures::panel(error->size()));
    error->hide();
    m_ui.picError = error;
    m_ui.aicAlphaImage3 = icon(error, Pictures::redCross(tw(720)), 480, 360);
    m_ui.Caption8 = caption(error, QStringLiteral("음악 파일을 찾을 수 없습니다."), 1320, 360, 4095, 375, 14.25);
    // 255 in BGR order is pure red.
    Caption8()->setCaptionINColor(fromBgr(255));
    m_ui.Caption9 = caption(error, QStringLiteral("해당 블로그에 음악파일이 없거나"), 600, 1200, 4695, 255);
    m_ui.Caption10 = caption(error, QStringLiteral("멀티미디어 링크가 없을 수 있습니다."), 600, 1560, 4695, 255);
    m_ui.Caption11 = caption(error, QStringLiteral("다른 블로그를 시도하여 보세요 ^^"), 600, 1800, 4695, 255);
    m_ui.CandyButton1 = candy(error, QStringLiteral("닫기"), 3720, 2160, 1575, 495);

    // The unseen controls: the page browser, the post fetcher, the probe player.
    m_ui.W = new WebBrowser(window);
    m_ui.Ine = new Transfer(window);
    Ine()->RequestTimeout = 50;
    m_ui.Wp = new MediaPlayer(window);
    // The probe player is muted and starts on its own, so probing a post's music makes no sound.
    Wp()->setVolume(0);
    Wp()->setAutoStart(true);

    // Connected last, once every control the handlers touch exists; each widget calls the same
    // public handler a test would.
    onClick(cmdSearch(), &CandyButton::Click, [this] { cmdSearch_Click(); });
    onClick(cmdNext(), &CandyButton::Click, [this] { cmdNext_Click(); });
    onClick(cmdPrev(), &CandyButton::Click, [this] { cmdPrev_Click(); });
    onClick(CandyButton1(), &CandyButton::Click, [this] { CandyButton1_Click(); });
    onClick(lstTop(), &QTreeWidget::itemDoubleClicked, [this] { lstTop_DblClick(); });
    onClick(lstResult(), &QTreeWidget::itemDoubleClicked, [this] { lstResult_DblClick(); });
}

} // namespace md
