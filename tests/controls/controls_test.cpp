/*
 * Tests the custom controls: BGR colour numbers, ProgressBar's clamping and percent text, how each
 * widget draws, and the signals its clicks raise. Drawing is checked by rendering the widget onto
 * a solid blue image and reading pixels back. Any spot the widget leaves unpainted stays blue, so
 * transparency can be tested too. The last test checks that each Pictures factory returns a pixmap
 * of exactly the requested size with at least one visible pixel.
 */
#include "controls/Controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace md;

namespace {

// The widget drawn over a plain blue ground, as the window beneath it.
QImage renderOverBlue(QWidget &w)
{
    // ARGB32 filled with opaque blue: whatever the widget does not paint keeps this colour, which
    // the see-through checks rely on.
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Only DrawChildren is passed and DrawWindowBackground is left out, so the widget's own
    // background fill is not drawn; only what the widget paints itself lands on the image.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether some pixel is close to the colour (glyph edges are blended).
bool hasPixel(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The channel differences are summed and alpha is ignored; for example (230, 20, 10)
            // against red gives 25 + 20 + 10 = 55, which is under 60 and so counts as red.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 60)
                return true;
        }
    }
    return false;
}

// True when any pixel has a nonzero alpha. Converting to ARGB32 first gives qAlpha a real alpha
// channel; a pixmap without one converts to fully opaque.
bool anyOpaque(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

// The number holds red in its low byte and blue in its high byte: 255 is red, 65535 is red plus
// green (yellow), and 12632256 is 0xC0C0C0, grey 192. toBgr reverses this, so (0x12, 0x34, 0x56)
// gives 0x563412.
TEST(Controls, BgrNumbersGiveColours)
{
    EXPECT_EQ(fromBgr(255), QColor(Qt::red));
    EXPECT_EQ(fromBgr(65535), QColor(Qt::yellow));
    EXPECT_EQ(fromBgr(12632256), QColor(192, 192, 192));
    EXPECT_EQ(toBgr(QColor(0x12, 0x34, 0x56)), 0x563412);
}

TEST(ProgressBar, KeepsValueWithinMaxAndShowsPercent)
{
    ProgressBar bar;
    EXPECT_EQ(bar.text(), QStringLiteral("0%"));
    // A maximum of zero or below becomes 1, and a value above the maximum is cut down to it.
    bar.setMax(0);
    EXPECT_EQ(bar.max(), 1);
    bar.setMax(-7);
    EXPECT_EQ(bar.max(), 1);
    bar.setValue(5);
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(bar.text(), QStringLiteral("100%"));

    bar.setMax(200);
    const struct {
        int value;
        int kept;
        const char *text;
    } cases[] = {{50, 50, "25%"}, {-3, 0, "0%"}, {199, 199, "99%"}, {201, 200, "100%"}, {1, 1, "0%"}};
    for (const auto &c : cases) {
        bar.setValue(c.value);
        EXPECT_EQ(bar.value(), c.kept) << c.value;
        EXPECT_EQ(bar.text(), QString::fromLatin1(c.text)) << c.value;
    }
    bar.setValue(150);
    bar.setMax(100); // a smaller Max pulls Value down with it
    EXPECT_EQ(bar.value(), 100);

    // File sizes near the 32-bit limit do not overflow the percentage.
    bar.setMax(2000000000);
    // 1500000000 × 100 does not fit in a 32-bit int, so the text can read 75% only if the product
    // is taken in wider arithmetic.
    bar.setValue(1500000000);
    EXPECT_EQ(bar.text(), QStringLiteral("75%"));
}

TEST(ProgressBar, WritesItsTextOverAWhiteOnePixelShadow)
{
    ProgressBar bar;
    bar.resize(433, 25);
    bar.setMax(1000);
    // With the value at 0 no filled part is drawn, so any change to the grey can only come from
    // the text or its shadow.
    bar.setValue(0); // the text stands on the bare track
    const QImage drawn = renderOverBlue(bar);
    // The test takes the bare track's grey to be 0x40 and reads only the green channel of each
    // pixel as its grey.
    const int track = 0x40;
    // The rows where the text or its shadow changes the track's grey: the
    // text's top row has no shadow under it yet, the shadow's bottom row no
    // text over it.
    auto shade = [&](int y) {
        int lightest = track, darkest = track;
        // Three pixels at each side are left out, and the row loop below also skips the top and
        // bottom edges, so only the inner area where the text lies is measured.
        for (int x = 3; x < drawn.width() - 3; ++x) {
            const int grey = drawn.pixelColor(x, y).green();
            lightest = qMax(lightest, grey);
            darkest = qMin(darkest, grey);
        }
        return std::pair<int, int>{darkest, lightest};
    };
    int top = -1, bottom = -1;
    for (int y = 4; y < drawn.height() - 3; ++y) {
        const auto [darkest, lightest] = shade(y);
        // A row belongs to the text band once some pixel moves more than 24 from the track grey,
        // lighter or darker; top and bottom end up as the first and last such rows.
        if (lightest - track > 24 || track - darkest > 24) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0) << "no text drawn";
    const auto [topDark, topLight] = shade(top);
    // On the top row, where no shadow lies under the text yet, the darkening must outweigh any
    // lightening.
    EXPECT_GT(track - topDark, topLight - track) << "the text is black";
    const auto [bottomDark, bottomLight] = shade(bottom);
    EXPECT_GT(bottomLight - track, track - bottomDark) << "its shadow is white";
}

TEST(Caption, DrawsOutlinedTextAndReportsAnyButton)
{
    Caption caption;
    caption.resize(160, 20);
    caption.setCaption(QStringLiteral("로딩중..."));
    // The inner colour is given as BGR 255, which is red; the outline is pure green. Both must
    // show up in the drawing.
    caption.setCaptionINColor(fromBgr(255));
    caption.setCaptionOUTColor(QColor(0, 255, 0));
    EXPECT_EQ(caption.caption(), QStringLiteral("로딩중..."));
    EXPECT_EQ(caption.captionINColor(), QColor(Qt::red));
    EXPECT_EQ(caption.captionOUTColor(), QColor(0, 255, 0));
    const QImage drawn = renderOverBlue(caption);
    EXPECT_TRUE(hasPixel(drawn, Qt::red));
    EXPECT_TRUE(hasPixel(drawn, QColor(0, 255, 0)));
    // The bottom-right corner still reads pure blue: the caption paints nothing beside its text.
    EXPECT_EQ(drawn.pixelColor(159, 19), QColor(Qt::blue)); // see-through beside the text

    QSignalSpy spy(&caption, &Caption::MouseDown);
    // Every mouse button raises MouseDown, and the signal carries the button: the second press was
    // the right one.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(&caption, button, {}, QPoint(5, 5));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

TEST(CandyButton, ClicksOnlyWhenEnabled)
{
    CandyButton button;
    button.resize(90, 40);
    button.setCaption(QStringLiteral("다운로드"));
    QSignalSpy spy(&button, &CandyButton::Click);
    // A spot of the body beside the caption.
    const QColor enabledBody = renderOverBlue(button).pixelColor(8, 20);

    button.click();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(45, 20));
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    // Four ways in, one click each: click(), a mouse click inside, Space, and Return.
    EXPECT_EQ(spy.count(), 4);

    // Pressed on the button but let go outside it: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(45, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(spy.count(), 4);

    button.setEnabled(false);
    // Once disabled, none of the same inputs raises Click; the count stays at 4.
    button.click();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(45, 20));
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(spy.count(), 4);

    // Blue while it clicks, gray while it does not.
    const QColor disabledBody = renderOverBlue(button).pixelColor(8, 20);
    // Enabled, blue must exceed red by more than 60; disabled, all three channels lie within 20 of
    // each other, which is grey.
    EXPECT_GT(enabledBody.blue() - enabledBody.red(), 60) << enabledBody.name().toStdString();
    EXPECT_LT(std::abs(disabledBody.blue() - disabledBody.red()), 20) << disabledBody.name().toStdString();
    EXPECT_LT(std::abs(disabledBody.green() - disabledBody.red()), 20) << disabledBody.name().toStdString();
}

TEST(AlphaImage, ClicksWithTheButtonAndDrawsGray)
{
    AlphaImage image;
    image.resize(24, 24);
    QPixmap red(24, 24);
    red.fill(QColor(255, 0, 0, 255));
    image.setPicture(red);
    EXPECT_EQ(renderOverBlue(image).pixelColor(12, 12), QColor(Qt::red));
    // In gray mode the red picture comes out with equal red, green and blue.
    image.setGray(true);
    const QColor gray = renderOverBlue(image).pixelColor(12, 12);
    EXPECT_EQ(gray.red(), gray.green());
    EXPECT_EQ(gray.green(), gray.blue());

    QSignalSpy spy(&image, &AlphaImage::Click);
    // A right-button click still raises Click, and the signal carries the button that was used.
    QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(12, 12));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

TEST(ImageBox, ClickAreaWithoutPictureDrawsNothingYetClicks)
{
    ImageBox area;
    area.resize(33, 33);
    EXPECT_FALSE(area.hasPicture());
    // With no picture, the box paints nothing over the blue, yet a click on it still raises Click.
    EXPECT_EQ(renderOverBlue(area).pixelColor(16, 16), QColor(Qt::blue));
    QSignalSpy spy(&area, &ImageBox::Click);
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(spy.count(), 1);
}

TEST(Pictures, AreDrawnAtTheAskedSize)
{
    const struct {
        const char *name;
        // A std::function lets lambdas of different types sit in one table.
        std::function<QPixmap()> make;
        QSize size;
    } pictures[] = {
        {"musicNote", [] { return Pictures::musicNote(48); }, {48, 48}},
        {"gearClock", [] { return Pictures::gearClock(48); }, {48, 48}},
        {"redCross", [] { return Pictures::redCross(48); }, {48, 48}},
        {"digit",
         [] {
             return Pictures::digit(7, {26, 52});
         },
         {26, 52}},
        {"header",
         [] {
             return Pictures::header({687, 93});
         },
         {687, 93}},
        {"panel",
         [] {
             return Pictures::panel({553, 97});
         },
         {553, 97}},
        {"listBackground",
         [] {
             return Pictures::listBackground({361, 153});
         },
         {361, 153}},
        {"playerBar",
         [] {
             return Pictures::playerBar({533, 78});
         },
         {533, 78}},
        {"chevronsLeft", [] { return Pictures::chevrons(24, true); }, {24, 24}},
        {"chevronsRight", [] { return Pictures::chevrons(24, false); }, {24, 24}},
        {"openBook", [] { return Pictures::openBook(32); }, {32, 32}},
        {"blueStar", [] { return Pictures::blueStar(32); }, {32, 32}},
        {"warningTriangle", [] { return Pictures::warningTriangle(48); }, {48, 48}},
        {"stripedPanel",
         [] {
             return Pictures::stripedPanel({374, 90});
         },
         {374, 90}},
        {"stripedMirror",
         [] {
             return Pictures::stripedMirror({370, 40});
         },
         {370, 40}},
        {"decoration",
         [] {
             return Pictures::decoration({572, 80});
         },
         {572, 80}},
    };
    for (const auto &p : pictures) {
        const QPixmap pixmap = p.make();
        // Each pixmap must have the exact requested size and at least one pixel that is not fully
        // transparent.
        EXPECT_EQ(pixmap.size(), p.size) << p.name;
        EXPECT_TRUE(anyOpaque(pixmap)) << p.name;
    }
    // Each digit is its own picture.
    EXPECT_NE(Pictures::digit(1, {26, 52}).toImage(), Pictures::digit(2, {26, 52}).toImage());
    EXPECT_NE(Pictures::chevrons(24, true).toImage(), Pictures::chevrons(24, false).toImage());
}
