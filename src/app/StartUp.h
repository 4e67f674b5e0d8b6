#pragma once
// The start of a run: the update notice opens first, so that the disclaimer
// always stands before the main window. The windows close by hiding, which
// does not end Qt's event loop on its own; the watcher ends the run once no
// window of the program is left on the screen.
#include <QObject>
#include <functional>

namespace md {

// Lets the windows open each other (see common/WindowLinks.h): the error
// report, the main window after the disclaimer, the download window from a
// result. Done once, before any window is shown.
void wireWindows();
// Wires the windows and shows the update notice.
void startUp();

class LastWindowWatcher : public QObject {
    Q_OBJECT
public:
    // `whenNoneLeft` runs once, when the last visible window has gone.
    explicit LastWindowWatcher(std::function<void()> whenNoneLeft, QObject *parent = nullptr);
    ~LastWindowWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();
    std::function<void()> m_whenNoneLeft;
    bool m_checkQueued = false;
    bool m_done = false;
};

} // namespace md
