// LOCAL ONLY - never commit
#include "report/FrmError.h"
#include "report/FrmUpdate.h"
#include "report/frmWarning.h"
#include "report/PageView.h"
#include "BlogFixture.h"
#include "support/RecordingPlatform.h"
#include <QDir>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>
using namespace md; using namespace md::test;
// Shows the error, update and warning windows in turn against a served blog fixture and saves a
// picture of each under /tmp/report-grab, printing the error box's scroll bar state and all three
// window sizes.
TEST(Grab, All) {
  RecordingPlatform platform; Blog blog;
  blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
  QDir().mkpath("/tmp/report-grab");
  FrmError::instance().Show();
  FrmError::instance().Text1()->setText(QStringLiteral("홍길동"));
  FrmError::instance().Text2()->setPlainText(QStringLiteral("윈도우 XP 서비스팩 3\n두번째 줄"));
  // The condition never holds, so the wait runs its whole 200 limit, which gives the window turns
  // to lay out and paint before the grab.
  RecordingPlatform::waitFor([]{return false;}, 200);
  FrmError::instance().window()->grab().save("/tmp/report-grab/FrmError.png"); printf("sb %d %d\n", FrmError::instance().Text2()->verticalScrollBar()->isVisible(), FrmError::instance().Text2()->verticalScrollBar()->width());
  FrmUpdate::instance().Show();
  // The update window is grabbed only after its browser stops being busy or the 3000 limit runs
  // out.
  RecordingPlatform::waitFor([]{return !FrmUpdate::instance().W()->Busy();}, 3000);
  RecordingPlatform::waitFor([]{return false;}, 200);
  FrmUpdate::instance().window()->grab().save("/tmp/report-grab/FrmUpdate.png");
  frmWarning::instance().Show();
  RecordingPlatform::waitFor([]{return false;}, 200);
  frmWarning::instance().window()->grab().save("/tmp/report-grab/frmWarning.png");
  printf("sizes: err %dx%d upd %dx%d warn %dx%d\n", FrmError::instance().window()->width(), FrmError::instance().window()->height(),
    FrmUpdate::instance().window()->width(), FrmUpdate::instance().window()->height(),
    frmWarning::instance().window()->width(), frmWarning::instance().window()->height());
}
#include <QElapsedTimer>
#include "platform/WebBrowser.h"
// Prints how long the error window's Show takes and how many idle turns it spends, then the same
// for one more blog navigation.
TEST(Grab, Timing) {
  RecordingPlatform platform; Blog blog;
  blog.page(fixture(QStringLiteral("report/blog.html")).toStdString());
  QElapsedTimer t; t.start();
  // Each idle turn of the platform bumps the counter, so turns counts the waits inside the
  // measured call.
  int turns = 0; platform.onIdle = [&]{ ++turns; };
  FrmError::instance().Show();
  printf("show %lld ms, %d turns\n", (long long)t.elapsed(), turns);
  t.restart(); turns = 0;
  // The busy loop drives idle turns itself, so those are counted in the second figure too.
  WebBrowser w; w.Navigate(blog.server.base() + "/category/Melodrift");
  while (w.Busy()) platform.idle();
  printf("second %lld ms, %d turns\n", (long long)t.elapsed(), turns);
}
