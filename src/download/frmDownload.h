#pragma once
// The download window: the music file's name and size, its preview in the
// player, and its download into the chosen folder with progress, speed
// figure and cancel.
//
// The window's fields belong to its one instance and keep their values when
// the window is closed and loaded again; its controls (the player and the
// speed timer among them) are made at each load. The two transfer controls
// live with the instance, so that a handler waiting on one never finds it
// deleted under it; closing the window cancels them.
//
// Handlers are public and named after their control and event, so that a
// test calls them as a user's click would. Handlers that wait process window
// events, and stop without touching the window once it was closed under them.
#include "controls/Controls.h"
#include "controls/Form.h"
#include "download/DownloadOutcome.h"
#include "player/MediaPlayer.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class QSaveFile;

namespace md {

class Transfer;

class frmDownload : public Form {
    Q_OBJECT
public:
    static frmDownload &instance();
    ~frmDownload() override;

    // Takes the music file's address; may remove one trailing double quote
    // from the caller's variable. Traps nothing of its own.
    void ReadyDown(QString &address);

    // The window's fields.
    QString DownURL;
    bool CancelDown = false;
    bool IsDown = false;
    double DownBytes = 0;
    double TickBytes = 0;

    // Handlers.
    void Form_Load() override;
    bool Form_Unload() override;
    void CandyButton1_Click();  // download, or cancel while one runs
    void CandyButton2_Click();  // folder button
    void CandyButton3_Click();  // close
    void Timer1_Timer();        // speed figure
    void txtPath_Change();
    QString ReciveFolder();
    void Image4_Click();        // copy spot
    void Image3_Click();        // play
    void Image5_Click();        // pause
    void Image6_Click();        // fast reverse
    void Image7_Click();        // fast forward
    void aicAlphaImage2_Click(Qt::MouseButton button); // 10 seconds forward
    void aicAlphaImage3_Click(Qt::MouseButton button); // 10 seconds back
    void W_StatusChange();

    // The controls of the loaded window (null while it is not loaded).
    QLineEdit *txtFN() const { return m_ui.txtFN; }
    QLineEdit *txtPath() const { return m_ui.txtPath; }
    Caption *cpaSize() const { return m_ui.cpaSize; }
    Caption *capDown() const { return m_ui.capDown; }
    Caption *capSt() const { return m_ui.capSt; }
    Caption *cpaTime() const { return m_ui.cpaTime; }
    Caption *Caption5() const { return m_ui.Caption5; }
    ProgressBar *Pro() const { return m_ui.Pro; }
    CandyButton *CandyButton1() const { return m_ui.CandyButton1; }
    CandyButton *CandyButton2() const { return m_ui.CandyButton2; }
    CandyButton *CandyButton3() const { return m_ui.CandyButton3; }
    ImageBox *Image2() const { return m_ui.Image2; }
    ImageBox *Image3() const { return m_ui.Image3; }
    ImageBox *Image4() const { return m_ui.Image4; }
    ImageBox *Image5() const { return m_ui.Image5; }
    ImageBox *Image6() const { return m_ui.Image6; }
    ImageBox *Image7() const { return m_ui.Image7; }
    AlphaImage *aicAlphaImage2() const { return m_ui.aicAlphaImage2; }
    AlphaImage *aicAlphaImage3() const { return m_ui.aicAlphaImage3; }
    QTimer *Timer1() const { return m_ui.Timer1; }
    MediaPlayer *W() const { return m_ui.W; }
    // The download's transfer control and the size probe's.
    Transfer &Ine() const { return *m_ine; }
    Transfer &IneProbe() const { return *m_probe; }

protected:
    void createControls(FormWindow *window) override;
    void controlsReleased() override;

private:
    frmDownload();
    void MakeFolderPath(QString folder);
    void download();
    DownloadOutcome receiveBody(QSaveFile &file, DownloadFacts &facts, quint64 gen);
    void seek(bool forward, const char *locationCode);
    void releaseTransfers();

    struct Ui {
        QPointer<QLineEdit> txtFN, txtPath;
        QPointer<Caption> cpaSize, capDown, capSt, cpaTime, Caption5;
        QPointer<ProgressBar> Pro;
        QPointer<CandyButton> CandyButton1, CandyButton2, CandyButton3;
        QPointer<ImageBox> Image2, Image3, Image4, Image5, Image6, Image7;
        QPointer<AlphaImage> aicAlphaImage2, aicAlphaImage3;
        QPointer<QTimer> Timer1;
        QPointer<MediaPlayer> W;
    } m_ui;

    std::unique_ptr<Transfer> m_ine;
    std::unique_ptr<Transfer> m_probe;
    bool m_requesting = false;   // the download button waits for its answer
    quint64 m_probeSerial = 0;   // the newest size probe; older ones give way
    bool m_unloadTrapping = false;
};

} // namespace md
