#pragma once
// Everything the windows ask of the desktop that a test must neither block on
// nor wait for: message boxes, the beep, the folder dialog, the desktop
// browser, the clock, random numbers, the date, event pumping and ending the
// program. The windows reach it only through Platform::get().
#include <QString>

class QWidget;

namespace md {

class Platform {
public:
    enum class Icon { Exclamation, Information };

    virtual ~Platform() = default;

    // A modal message box with an OK button.
    virtual void msgBox(const QString &text, Icon icon, const QString &title) = 0;
    virtual void beep() = 0;
    // The folder dialog, starting at the desktop. Empty text when cancelled.
    virtual QString browseForFolder(QWidget *owner, const QString &title) = 0;
    // Opens an address in the desktop's browser; never builds a command line.
    virtual void openUrl(const QString &url) = 0;
    // Seconds since midnight with their fraction.
    virtual double timer() = 0;
    // Seconds with their fraction since some fixed moment of this run; never
    // goes back and never wraps. The network time limits count on it.
    virtual double monotonic() = 0;
    virtual void randomize() = 0;  // seeds the generator from the clock
    virtual double rnd() = 0;      // next fraction, 0 <= x < 1
    virtual QString nowText() = 0; // local date (short format), a blank and the time
    // Processes the pending window events once and returns.
    virtual void doEvents() = 0;
    // One turn of a waiting loop: like doEvents(), but may yield the processor
    // briefly so that a wait does not spin. A test clock advances here.
    virtual void idle() = 0;
    // One turn of a wait for data that an event will bring: sleeps until an
    // event arrives, then processes it, so a stream is read as fast as it
    // comes without spinning. The caller must have a timer or a source of
    // events running. A test clock advances here as in idle().
    virtual void waitForEvents() { idle(); }
    // Ends the program at once; no window's close handling runs.
    virtual void endProgram() = 0;

    static Platform &get();
    // The platform in force; the previous one is not deleted. nullptr restores
    // the desktop platform.
    static void install(Platform *platform);
};

// The desktop implementation on Qt.
class QtPlatform : public Platform {
public:
    void msgBox(const QString &text, Icon icon, const QString &title) override;
    void beep() override;
    QString browseForFolder(QWidget *owner, const QString &title) override;
    void openUrl(const QString &url) override;
    double timer() override;
    double monotonic() override;
    void randomize() override;
    double rnd() override;
    QString nowText() override;
    void doEvents() override;
    void idle() override;
    void waitForEvents() override;
    void endProgram() override;
};

} // namespace md
