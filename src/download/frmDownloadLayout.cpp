// The download window's controls, made anew at each load.
#include "download/frmDownload.h"

#include "controls/Controls.h"
#include "player/MediaPlayer.h"

#include <QLineEdit>
#include <QTimer>

namespace md {

namespace {

// Shared by every caption on the form: Gulim 9 and the given alignment, with darkLabel adding the
// outline colours on top.
Caption *label(QWidget *parent, const QRect &place, const QString &text, Caption::Alignment align)
{
    auto *c = new Caption(parent);
    c->setGeometry(place);
    c->setFont(gulimFont(9));
    c->setAlignment(align);
    c->setCaption(text);
    return c;
}

// The fixed labels beside the boxes: black text with a white outline.
Caption *darkLabel(QWidget *parent, const QRect &place, const QString &text, Caption::Alignment align)
{
    Caption *c = label(parent, place, text, align);
    c->setCaptionINColor(Qt::black);
    c->setCaptionOUTColor(Qt::white);
    return c;
}

// Buttons use Tahoma 9, unlike the captions and text boxes, which use Gulim 9.
CandyButton *button(QWidget *parent, const QRect &place, const QString &text)
{
    auto *b = new CandyButton(parent);
    b->setGeometry(place);
    b->setFont(tahomaFont(9));
    b->setCaption(text);
    return b;
}

QLineEdit *textBox(QWidget *parent, const QRect &place)
{
    auto *t = new QLineEdit(parent);
    t->setGeometry(place);
    t->setFont(gulimFont(9));
    return t;
}

// Click areas get only a place; those that need a picture get it afterwards, as Image2 does.
ImageBox *clickArea(QWidget *parent, const QRect &place)
{
    auto *i = new ImageBox(parent);
    i->setGeometry(place);
    return i;
}

} // namespace

void frmDownload::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("다운로드"));
    // The client size is in the same units as every twRect below.
    setFixedClient(window, 7215, 4320);
    Ui &ui = m_ui;

    // The control bar picture first, so that the click areas and the seek
    // icons lie over it.
    ui.Image2 = clickArea(window, twRect(195, 3240, 7995, 1170));
    // The picture is the rectangle's size divided by 15: 7995 / 15 = 533 and 1170 / 15 = 78.
    ui.Image2->setPicture(Pictures::playerBar(QSize(533, 78)));

    darkLabel(window, twRect(600, 360, 1260, 270), QStringLiteral("파일명 :"), Caption::Right);
    ui.txtFN = textBox(window, twRect(1920, 360, 4935, 270));

    darkLabel(window, twRect(480, 720, 1620, 255), QStringLiteral("파일 크기 :"), Caption::Right);
    // Left blank here; ReadyDown fills it with sizeLabel of the size probe's Content-Length.
    ui.cpaSize = label(window, twRect(2160, 720, 1575, 255), QString(), Caption::Centre);
    darkLabel(window, twRect(3780, 720, 480, 255), QStringLiteral("MB"), Caption::Left);

    label(window, twRect(4320, 720, 735, 255), QStringLiteral("음질 : "), Caption::Left);
    // Keeps this text until W_StatusChange replaces it, and its colour, with qualityDisplay of the
    // player's bit rate.
    ui.Caption5 = label(window, twRect(4920, 720, 2055, 255), QStringLiteral("불러오는중"), Caption::Left);

    ui.Pro = new ProgressBar(window);
    ui.Pro->setGeometry(twRect(360, 1320, 6495, 375));
    ui.Pro->setFont(gulimFont(9));
    // Starts empty; download sets its maximum from progressMax of the announced length, and
    // receiveBody moves it chunk by chunk.
    ui.Pro->setValue(0);

    darkLabel(window, twRect(240, 1800, 570, 375), QStringLiteral("속도 :"), Caption::Right);
    ui.capDown = label(window, twRect(840, 1800, 735, 375), QString(), Caption::Centre);
    darkLabel(window, twRect(1620, 1800, 540, 375), QStringLiteral("KB/s"), Caption::Left);
    // W_StatusChange overwrites this with playTimeText of the duration whenever that yields a
    // text, and overwrites capSt below with the player's status.
    ui.cpaTime = label(window, twRect(2160, 1800, 1815, 375), QStringLiteral("00:00 / 00:00"), Caption::Centre);
    ui.capSt = label(window, twRect(240, 2160, 3735, 495), QStringLiteral("준비"), Caption::Centre);

    // The same button starts and cancels: download changes its caption and disables txtFN, txtPath
    // and CandyButton3 while a request or transfer runs.
    ui.CandyButton1 = button(window, twRect(4080, 1920, 1335, 615), QStringLiteral("다운로드"));
    ui.CandyButton3 = button(window, twRect(5520, 1920, 1335, 615), QStringLiteral("닫기"));

    darkLabel(window, twRect(240, 2760, 690, 270), QStringLiteral("경로 :"), Caption::Right);
    ui.txtPath = textBox(window, twRect(960, 2760, 5415, 270));
    ui.CandyButton2 = button(window, twRect(6480, 2760, 375, 255), QStringLiteral("..."));

    label(window, twRect(2160, 3120, 1335, 255), QStringLiteral("10초 앞/뒤로"), Caption::Left);
    // Image3 plays, Image5 pauses, and Image6 and Image7 call fastReverse and fastForward; each
    // handler first checks that W still exists.
    ui.Image3 = clickArea(window, twRect(360, 3240, 495, 495));
    ui.Image5 = clickArea(window, twRect(840, 3240, 375, 495));
    ui.Image6 = clickArea(window, twRect(1200, 3240, 375, 495));
    ui.Image7 = clickArea(window, twRect(1560, 3240, 495, 495));
    // aicAlphaImage3 seeks back and aicAlphaImage2 forward, through seek and seekTarget, whichever
    // mouse button is pressed.
    ui.aicAlphaImage3 = new AlphaImage(window);
    ui.aicAlphaImage3->setGeometry(twRect(2280, 3285, 360, 360));
    ui.aicAlphaImage3->setPicture(Pictures::chevrons(tw(360), true));
    ui.aicAlphaImage2 = new AlphaImage(window);
    ui.aicAlphaImage2->setGeometry(twRect(2760, 3285, 360, 360));
    ui.aicAlphaImage2->setPicture(Pictures::chevrons(tw(360), false));

    // The copy spot: no picture, in the top left corner.
    ui.Image4 = clickArea(window, twRect(240, 240, 135, 135));

    ui.W = new MediaPlayer(window);
    ui.W->setVolume(100);
    // ReadyDown hands it the address with setUrl once the size probe has answered.
    ui.W->setAutoStart(true);

    ui.Timer1 = new QTimer(window);
    ui.Timer1->setInterval(100);

    // Each connection below uses the control itself as its context, so a handler is cut off when
    // its control is destroyed instead of outliving it.
    onClick(ui.CandyButton1.data(), &CandyButton::Click, [this] { CandyButton1_Click(); });
    onClick(ui.CandyButton2.data(), &CandyButton::Click, [this] { CandyButton2_Click(); });
    onClick(ui.CandyButton3.data(), &CandyButton::Click, [this] { CandyButton3_Click(); });
    onClick(ui.Image3.data(), &ImageBox::Click, [this] { Image3_Click(); });
    onClick(ui.Image4.data(), &ImageBox::Click, [this] { Image4_Click(); });
    onClick(ui.Image5.data(), &ImageBox::Click, [this] { Image5_Click(); });
    onClick(ui.Image6.data(), &ImageBox::Click, [this] { Image6_Click(); });
    onClick(ui.Image7.data(), &ImageBox::Click, [this] { Image7_Click(); });
    onClick(ui.aicAlphaImage2.data(), &AlphaImage::Click, [this](Qt::MouseButton b) { aicAlphaImage2_Click(b); });
    onClick(ui.aicAlphaImage3.data(), &AlphaImage::Click, [this](Qt::MouseButton b) { aicAlphaImage3_Click(b); });
    // Change runs inside the statement that changes the text.
    QObject::connect(ui.txtPath.data(), &QLineEdit::textChanged, ui.txtPath.data(), [this] { txtPath_Change(); });
    QObject::connect(ui.Timer1.data(), &QTimer::timeout, ui.Timer1.data(), [this] { Timer1_Timer(); });
    // W_StatusChange returns early unless the window is loaded and W exists, so a status signal
    // during loading or teardown does nothing.
    QObject::connect(ui.W.data(), &MediaPlayer::statusChanged, ui.W.data(), [this] { W_StatusChange(); });
    // Started only after every connection is in place, so the first 100 ms tick already reaches
    // Timer1_Timer.
    ui.Timer1->start();
}

} // namespace md
