#pragma once
// The main window: keyword search of blog posts page by page, the realtime
// chart beside it, the busy panel that slides in while a page loads and the
// no-music panel.
//
// Handlers are public and named after their control and event, so a test
// calls them as a user's click would; the widgets are wired to the same
// methods. Every handler that waits checks afterwards that the window is
// still the one it started on, and stops quietly (WindowGone) when a nested
// handler closed it.
#include "controls/Controls.h"
#include "controls/Form.h"
#include "network/Transfer.h"
#include "network/WebBrowser.h"
#include "player/MediaPlayer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <array>
#include <cstdint>

class QWidget;

namespace md {


class frmMain : public Form {
    Q_OBJECT
public:
    static frmMain &instance();

    // ---- handlers (each traps its failures under its location code)
    void cmdSearch_Click();                               // "0x0000004"
    void cmdNext_Click();                                 // "0x0000002"
    void cmdPrev_Click();                                 // "0x0000003"
    void txtKeyword_KeyDown(int16_t &keyCode, int shift); // "0x0000010"
    void CandyButton1_Click();                            // "0x0000001"
    void lstTop_DblClick();                               // "0x0000009"
    void lstResult_DblClick();                            // "0x0000008"
    // Fetches one post and names its music file: the type tag, "[파일없음]",
    // or an empty text after its own trapped failure ("0xCAE3").
    QString GetFile(const QString &postAddress, QString &musicAddress);

    // ---- procedures of the window (no trap of their own)
    // Loads one result page; the page is read at every pass and at the end.
    void printSPage(const int16_t &page);
    // Loads the realtime chart; ignores every failure of its own.
    void refreshTop();
    void WaitTime(double milliseconds, bool pump);
    void WaitBusy();
    void WorkShow();
    void WorkHide();
    void ShowError();

    // The controls of the loaded window (null while it is not loaded).
    AlphaImage *aicAlphaImage1() const { return m_ui.aicAlphaImage1; }
    Caption *Caption1() const { return m_ui.Caption1; }
    Caption *capVersion() const { return m_ui.capVersion; }
    Caption *Caption2() const { return m_ui.Caption2; }
    Caption *Caption3() const { return m_ui.Caption3; }
    Caption *Caption4() const { return m_ui.Caption4; }
    Caption *capTime() const { return m_ui.capTime; }
    QLineEdit *txtKeyword() const { return m_ui.txtKeyword; }
    CandyButton *cmdSearch() const { return m_ui.cmdSearch; }
    CandyButton *cmdPrev() const { return m_ui.cmdPrev; }
    CandyButton *cmdNext() const { return m_ui.cmdNext; }
    QTreeWidget *lstResult() const { return m_ui.lstResult; }
    QTreeWidget *lstTop() const { return m_ui.lstTop; }
    QCheckBox *chkType() const { return m_ui.chkType; }
    ImageBox *imgA() const { return m_ui.imgA; }
    ImageBox *imgB() const { return m_ui.imgB; }
    QLabel *Label1() const { return m_ui.Label1; }
    QWidget *picWork() const { return m_ui.picWork; }
    AlphaImage *aicAlphaImage2() const { return m_ui.aicAlphaImage2; }
    Caption *Caption5() const { return m_ui.Caption5; }
    Caption *Caption6() const { return m_ui.Caption6; }
    Caption *Caption7() const { return m_ui.Caption7; }
    QWidget *picError() const { return m_ui.picError; }
    AlphaImage *aicAlphaImage3() const { return m_ui.aicAlphaImage3; }
    Caption *Caption8() const { return m_ui.Caption8; }
    Caption *Caption9() const { return m_ui.Caption9; }
    Caption *Caption10() const { return m_ui.Caption10; }
    Caption *Caption11() const { return m_ui.Caption11; }
    CandyButton *CandyButton1() const { return m_ui.CandyButton1; }
    ImageBox *img_Header() const { return m_ui.img_Header; }
    ImageBox *Image1() const { return m_ui.Image1; }
    ImageBox *Image2() const { return m_ui.Image2; }
    ImageBox *Image3() const { return m_ui.Image3; }
    ImageBox *Image4() const { return m_ui.Image4; }
    ImageBox *Image12() const { return m_ui.Image12; }
    WebBrowser *W() const { return m_ui.W; }
    Transfer *Ine() const { return m_ui.Ine; }
    MediaPlayer *Wp() const { return m_ui.Wp; }
    // The image list of the ten digit pictures, index 1 to 10 (digit d is
    // picture d + 1); filled at each load.
    QPixmap imglst1(int index) const;

    // The digits the page pictures show now (0 and 0 before any page).
    int digitShownA() const { return m_digitA; }
    int digitShownB() const { return m_digitB; }

    // Bounds of the reloads: a page whose count never matches, or a chart
    // that never reaches its rows, ends after this many loading passes.
    static constexpr int kMaxSearchPasses = 5;
    static constexpr int kMaxChartPasses = 5;

protected:
    void createControls(FormWindow *window) override;
    void Form_Load() override;
    void controlsReleased() override;

    // Advanced search: adds the row of one blog post, in place of the plain
    // row, at position resultCount. `postAddress` is the address just stored
    // for it; `musicAddress` is the loader's own text that keeps its value
    // from row to row. It changes neither resultCount nor resultUrls, and
    // throws WindowGone when the window closed under it.
    void probeRow(const QString &postAddress, const DomElement &anchor, QString &musicAddress);
    // Adds a result row at the end of lstResult; a negative colour keeps the
    // list's own text colour, others are 0x00BBGGRR values (255 is red).
    void addResultRow(const QString &text, int bgrColour = -1);

private:
    void showDigits(int first, int second);
    // Throws WindowGone when the window closed or was loaded anew since gen.
    void checkAlive(quint64 gen, bool wasLoaded) const;
    // The first piece of a post page as text; the transfer is left open.
    QString fetchPost(const QString &address);

    struct Ui {
        QPointer<AlphaImage> aicAlphaImage1;
        QPointer<Caption> Caption1, capVersion, Caption2, Caption3, Caption4, capTime;
        QPointer<QLineEdit> txtKeyword;
        QPointer<CandyButton> cmdSearch, cmdPrev, cmdNext;
        QPointer<QTreeWidget> lstResult, lstTop;
        QPointer<QCheckBox> chkType;
        QPointer<ImageBox> imgA, imgB;
        QPointer<QLabel> Label1;
        QPointer<QWidget> picWork;
        QPointer<AlphaImage> aicAlphaImage2;
        QPointer<Caption> Caption5, Caption6, Caption7;
        QPointer<QWidget> picError;
        QPointer<AlphaImage> aicAlphaImage3;
        QPointer<Caption> Caption8, Caption9, Caption10, Caption11;
        QPointer<CandyButton> CandyButton1;
        QPointer<ImageBox> img_Header, Image1, Image2, Image3, Image4, Image12;
        QPointer<WebBrowser> W;
        QPointer<Transfer> Ine;
        QPointer<MediaPlayer> Wp;
    } m_ui;
    std::array<QPixmap, 10> m_digitPictures;
    int m_digitA = 0;
    int m_digitB = 0;
};

} // namespace md
