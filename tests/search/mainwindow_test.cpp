// The main window itself: its controls, its load, the busy panel's slides,
// the no-music panel and the window's life cycle.
#include "controls/Controls.h"
#include "search/MainWindowFixture.h"
#include "search/ResultState.h"
#include "search/frmMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

using namespace md;
using namespace md::test;

namespace {

// The window with its controls as designed, before any load handler ran.
struct DesignOnly : frmMain {
    void Form_Load() override {}
};

} // namespace

// Each place is written in twips as designed and passed through twRect before it is compared with
// the widget's pixel geometry. A control moved in the form, or a change in the twip conversion,
// fails here and names the control's class.
TEST_F(MainWindowTest, ControlsStandAtTheirDesignPlacesWithTheirTexts)
{
    // A local DesignOnly form, not frmMain::instance(), so the singleton used by the other tests
    // is left untouched.
    DesignOnly form;
    form.Load();
    const struct { QWidget *w; QRect twips; } places[] = {
        {form.aicAlphaImage1(), {360, 360, 720, 720}},   {form.Caption1(), {1320, 360, 2415, 255}},
        {form.capVersion(), {2760, 360, 1215, 255}},     {form.Caption2(), {8520, 360, 2415, 255}},
        {form.Caption3(), {1320, 720, 1815, 375}},       {form.txtKeyword(), {2280, 720, 6255, 375}},
        {form.cmdSearch(), {8640, 720, 1455, 375}},      {form.lstResult(), {240, 1560, 5415, 2295}},
        {form.Caption4(), {5760, 1560, 4575, 255}},      {form.lstTop(), {5760, 1920, 4575, 2295}},
        {form.capTime(), {5760, 4320, 4575, 255}},       {form.chkType(), {240, 3960, 1815, 255}},
        {form.cmdPrev(), {2280, 3960, 1215, 495}},       {form.imgA(), {3600, 3960, 390, 780}},
        {form.imgB(), {3960, 3960, 390, 780}},           {form.cmdNext(), {4440, 3960, 1215, 495}},
        {form.Label1(), {120, 4320, 2175, 495}},         {form.picWork(), {4200, 2040, 8295, 1455}},
        {form.aicAlphaImage2(), {360, 360, 720, 720}},   {form.picError(), {9120, 6480, 5535, 2895}},
        {form.aicAlphaImage3(), {480, 360, 720, 720}},   {form.CandyButton1(), {3720, 2160, 1575, 495}},
        {form.img_Header(), {120, 120, 10305, 1395}},    {form.Image1(), {146, 1400, 10155, 555}},
        {form.Image2(), {720, 4680, 8580, 1200}},        {form.Image3(), {4400, 4440, 1305, 300}},
        {form.Image4(), {690, 5280, 8775, 435}},         {form.Image12(), {2240, 4440, 1305, 300}},
    };
    for (const auto &p : places) {
        // ASSERT, not EXPECT: a null control stops the test before geometry() is called on it.
        ASSERT_TRUE(p.w);
        EXPECT_EQ(p.w->geometry(), twRect(p.twips.x(), p.twips.y(), p.twips.width(), p.twips.height()))
            << p.w->metaObject()->className();
    }
    // These are the custom Caption controls, read through caption(). The check box and Label1 are
    // plain Qt widgets and are read through text() below.
    const struct { Caption *c; const char *text; } captions[] = {
        {form.Caption1(), "Melodrift 2"}, {form.capVersion(), "vx.x.x.x"}, {form.Caption2(), "Made By tarn_vex"},
        {form.Caption3(), "검 색 어 :"}, {form.Caption4(), "최신음악 (Based By Cyworld Music TOP 100)"},
        {form.capTime(), "로딩중..."}, {form.Caption5(), "데이터 처리중.."},
        {form.Caption6(), "이 작업은 길이는 개인 PC 환경에 따라 다릅니다."},
        {form.Caption7(), "대부분 몇초 걸립니다. 잠시만 기다려 주십시오."},
        {form.Caption8(), "음악 파일을 찾을 수 없습니다."}, {form.Caption9(), "해당 블로그에 음악파일이 없거나"},
        {form.Caption10(), "멀티미디어 링크가 없을 수 있습니다."}, {form.Caption11(), "다른 블로그를 시도하여 보세요 ^^"},
    };
    for (const auto &c : captions)
        EXPECT_EQ(c.c->caption(), QString::fromUtf8(c.text));
    // The panel captions are checked only by their top-left corner. twRect with zero width and
    // height is used just to convert the twip point.
    EXPECT_EQ(form.Caption5()->geometry().topLeft(), twRect(1440, 120, 0, 0).topLeft());
    EXPECT_EQ(form.Caption6()->geometry().topLeft(), twRect(1440, 720, 0, 0).topLeft());
    EXPECT_EQ(form.Caption8()->geometry().topLeft(), twRect(1320, 360, 0, 0).topLeft());
    EXPECT_EQ(form.Caption11()->geometry().topLeft(), twRect(600, 1800, 0, 0).topLeft());
    // capTime is drawn in yellow and Caption8, the no-music heading, in red.
    EXPECT_EQ(form.capTime()->captionINColor(), QColor(255, 255, 0));
    EXPECT_EQ(form.Caption8()->captionINColor(), QColor(255, 0, 0));
    EXPECT_EQ(form.cmdSearch()->caption(), QStringLiteral("검 색"));
    EXPECT_EQ(form.cmdPrev()->caption(), QStringLiteral("< 이전"));
    EXPECT_EQ(form.cmdNext()->caption(), QStringLiteral("다음 >"));
    EXPECT_EQ(form.CandyButton1()->caption(), QStringLiteral("닫기"));
    EXPECT_EQ(form.chkType()->text(), QStringLiteral("고급 검색 [느림]"));
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("고급 검색은 현재 'Beta'버젼 입니다 불완전합니다."));
    EXPECT_TRUE(form.txtKeyword()->text().isEmpty());

    // The two lists in report view with their columns.
    ASSERT_EQ(form.lstResult()->columnCount(), 1);
    EXPECT_EQ(form.lstResult()->headerItem()->text(0), QStringLiteral("검색 결과 (최대 폐이지당 10개 표시)"));
    // The designed width, 1440 twips. After a real load the same column is widened to the list's
    // full width.
    EXPECT_EQ(form.lstResult()->columnWidth(0), tw(1440));
    ASSERT_EQ(form.lstTop()->columnCount(), 2);
    EXPECT_EQ(form.lstTop()->headerItem()->text(0), QStringLiteral("타이틀"));
    EXPECT_EQ(form.lstTop()->headerItem()->text(1), QStringLiteral("아티스트"));
    EXPECT_EQ(form.lstTop()->columnWidth(0), tw(2840));
    EXPECT_EQ(form.lstTop()->columnWidth(1), tw(1540));

    // The busy panel stands in; the no-music panel is hidden; both digits show 0.
    EXPECT_FALSE(form.picWork()->isHidden());
    // Before any load the busy panel is shown and the no-music panel hidden. The real load hides
    // the busy panel again once its slide out ends.
    EXPECT_TRUE(form.picError()->isHidden());
    EXPECT_EQ(shownDigit(form, form.imgA()), 0);
    EXPECT_EQ(shownDigit(form, form.imgB()), 0);
    form.Unload();
}

TEST_F(MainWindowTest, LoadShowsVersionChartAndPlacesThePanels)
{
    frmMain &f = frmMain::instance();
    // The hook runs on every idle turn of a wait. Recording x only while the panel is visible and
    // only when it differs from the last entry folds many turns at one place into one entry, so
    // the list holds each slide step once.
    std::vector<int> lefts; // the busy panel's place at every turn of a wait
    platform.onIdle = [&] {
        if (f.picWork() && f.picWork()->isVisible() && (lefts.empty() || lefts.back() != f.picWork()->x()))
            lefts.push_back(f.picWork()->x());
    };
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    EXPECT_TRUE(f.window()->isVisible());
    EXPECT_EQ(f.window()->windowTitle(), QStringLiteral("Melodrift 2"));
    // The window is fixed at 10515 by 5715 twips; equal minimum and maximum sizes mean it cannot
    // be resized.
    EXPECT_EQ(f.window()->size(), QSize(tw(10515), tw(5715)));
    EXPECT_EQ(f.window()->minimumSize(), f.window()->maximumSize());
    EXPECT_EQ(f.capVersion()->caption(), QStringLiteral("v 2.2.0.4"));
    EXPECT_TRUE(f.window()->isEnabled());

    // WorkShow's twelve places (resting at 4500), then WorkHide's twelve
    // (from 4200 to 9700), then hidden.
    std::vector<int> expected;
    // 10000 down by 500 gives 10000, 9500, … 4500, and the next value, 4000, is below 4200. That
    // is twelve places. The second loop gives 4200, 4700, … 9700, another twelve, since 10200
    // passes 10000. The hide's first place, 4200, differs from the resting 4500, so it is
    // recorded.
    for (int x = 10000; x >= 4200; x -= 500)
        expected.push_back(tw(x));
    for (int x = 4200; x <= 10000; x += 500)
        expected.push_back(tw(x));
    EXPECT_EQ(lefts, expected);
    EXPECT_EQ(f.picWork()->y(), tw(2040));
    EXPECT_TRUE(f.picWork()->isHidden());

    // After the chart: the result column fills the list, the no-music panel
    // lies hidden over the middle of the window.
    EXPECT_EQ(f.lstResult()->columnWidth(0), f.lstResult()->width());
    // After the load the no-music panel sits at 2520, 1320 twips, still hidden until ShowError.
    EXPECT_EQ(f.picError()->pos(), QPoint(tw(2520), tw(1320)));
    EXPECT_TRUE(f.picError()->isHidden());
}

TEST_F(MainWindowTest, NoMusicPanelShowsUntilItsCloseButton)
{
    frmMain &f = frmMain::instance();
    f.Show();
    f.ShowError();
    EXPECT_TRUE(f.picError()->isVisible());
    // A second ShowError while the panel is already up leaves it shown.
    f.ShowError();
    EXPECT_TRUE(f.picError()->isVisible());
    f.CandyButton1()->click(); // the user's click on "닫기"
    // The click is only queued; without processing events the handler would not have hidden the
    // panel yet.
    QCoreApplication::processEvents(); // clicks reach their handler from the event loop
    EXPECT_TRUE(f.picError()->isHidden());
    f.ShowError();
    EXPECT_TRUE(f.picError()->isVisible());
    EXPECT_EQ(f.picError()->pos(), QPoint(tw(2520), tw(1320)));
    EXPECT_TRUE(f.isLoaded());
}

TEST_F(MainWindowTest, ClosingAndShowingAgainLoadsAnewKeepingTheFields)
{
    frmMain &f = frmMain::instance();
    f.Show();
    // generation() grows with each load, so a greater value after Show proves a fresh load and not
    // a reshow.
    const quint64 firstLoad = f.generation();
    // ResultState lives outside the window, so slot 1 must survive the close. Slot 0 is left empty
    // because result rows count from 1.
    ResultState::get().resultUrls = QStringList{QString(), QStringLiteral("kept")};
    f.ShowError();
    f.window()->close(); // the close box
    EXPECT_FALSE(f.isLoaded());
    // Closing through the window's close box destroys the controls, so lstResult() returns null.
    EXPECT_FALSE(f.lstResult());
    f.Show();
    ASSERT_TRUE(f.isLoaded());
    EXPECT_GT(f.generation(), firstLoad);
    EXPECT_EQ(f.capVersion()->caption(), QStringLiteral("v 2.2.0.4")); // the load handler ran again
    // The panel shown before the close is hidden again because the controls are built anew.
    EXPECT_TRUE(f.picError()->isHidden());               // controls made anew
    EXPECT_EQ(ResultState::get().resultUrls.value(1), QStringLiteral("kept"));
}
