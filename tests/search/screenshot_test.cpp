// The main window as a user sees it after a search: drawn, not blank.
#include "search/MainWindowFixture.h"
#include "search/frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSet>
#include <QTreeWidget>

using namespace md;
using namespace md::test;

TEST_F(MainWindowTest, WindowAfterASearchIsDrawn)
{
    std::string rows = titleNum("1-4 / 1,234건");
    rows += resultLink("봄날의 노래 mp3 올립니다", server.base().toStdString() + "/tune_lover?Redirect=Log&logNo=2201");
    rows += resultLink("Outside", "http://cafe.127.0.0.1.example/x");
    rows += resultLink("여름 바다 OST 모음", server.base().toStdString() + "/sea_fan?Redirect=Log&logNo=77");
    rows += resultLink("Piano collection", server.base().toStdString() + "/keys?Redirect=Log&logNo=5");
    serveSearchPages();
    searchPages.set({page(rows)});

    frmMain &f = frmMain::instance();
    f.Show();
    f.txtKeyword()->setText(QStringLiteral("봄날 노래"));
    f.cmdSearch_Click();
    ASSERT_TRUE(f.isLoaded());

    const QImage shot = f.window()->grab().toImage();
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mainwindow.png"));
    shot.save(file);
    ASSERT_EQ(shot.size(), QSize(tw(10515), tw(5715)) * shot.devicePixelRatio());

    // A window that renders empty is one colour; this one has the header,
    // the lists, the captions and the digit pictures.
    QSet<QRgb> colours;
    int nonWhite = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb c = shot.pixel(x, y);
            colours.insert(c);
            nonWhite += (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240);
        }
    EXPECT_GT(colours.size(), 200);
    EXPECT_GT(nonWhite, shot.width() * shot.height() / 4 / 3);
}
