#pragma once
// One window of the program. The Form object lives for the whole run and
// keeps the window's fields; its controls are built at each load and dropped
// at each unload. Show() of a window that is not loaded runs its load handler
// to the end inside the call. Handlers that wait (and so pump events) keep
// the load generation they started under and stop as soon as alive(gen) says
// the window was unloaded under them.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace md {

// 15 twips to the pixel.
inline int tw(int twips)
{
    return (twips + 7) / 15;
}
inline QRect twRect(int left, int top, int width, int height)
{
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

class Form;

// The top-level widget of a loaded form: it hands its close box to the form.
class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(Form *form);
    Form *form() const { return m_form; }

signals:
    void resized();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Form *m_form;
};

class Form : public QObject {
    Q_OBJECT
public:
    bool isLoaded() const { return !m_window.isNull(); }
    FormWindow *window() const { return m_window.data(); }
    quint64 generation() const { return m_generation; }
    bool alive(quint64 generation) const { return isLoaded() && m_generation == generation; }

    // Loads the window when it is not loaded, then shows it (not modal).
    void Show();
    // Asks the window to close; its unload handler may refuse. Returns true
    // when the window is (now) not loaded.
    bool Unload();
    // Loads without showing (as a handler that only touches a control would).
    void Load();

    // Marks a handler of this window as running. A window closed while one
    // of its handlers is still on the stack (waiting, pumping events) is
    // hidden at once, but its controls (browser, transfer, player included)
    // are released only when the last such handler has returned, so that no
    // control is destroyed under code that is still inside it.
    class HandlerScope {
    public:
        explicit HandlerScope(Form &form);
        ~HandlerScope();
        HandlerScope(const HandlerScope &) = delete;
        HandlerScope &operator=(const HandlerScope &) = delete;

    private:
        QPointer<Form> m_form;
    };

signals:
    void unloaded();

protected:
    // Builds the controls on the fresh window (caption, size, children).
    virtual void createControls(FormWindow *window) = 0;
    // The load handler. Runs after createControls, before the window is shown.
    virtual void Form_Load() {}
    // The unload handler; return false to refuse the closing.
    virtual bool Form_Unload() { return true; }
    // Called once the window is gone: drop pointers to its controls.
    virtual void controlsReleased() {}
    // Fixed-size window of the given client size in twips, centred when first shown.
    static void setFixedClient(QWidget *window, int widthTwips, int heightTwips);

    // Connects a control's click (or double click) to its handler. Clicks
    // reach their handlers from the event loop, not from inside the
    // control's own mouse handling, because a handler may wait and pump
    // events, and the window may close and release its controls meanwhile. A
    // click still queued when its window closed (or closed and loaded again)
    // was a click on controls that are gone, and does nothing.
    template <class Control, class Signal>
    void onClick(Control *control, Signal signal, std::function<void()> handler)
    {
        const quint64 gen = m_generation;
        // No parameters: nothing of the signal's is copied into the queue.
        QObject::connect(
            control, signal, control,
            [this, gen, handler] {
                if (alive(gen))
                    handler();
            },
            Qt::QueuedConnection);
    }
    // The same for a click that says which mouse button it was.
    template <class Control, class Signal>
    void onClick(Control *control, Signal signal, std::function<void(Qt::MouseButton)> handler)
    {
        const quint64 gen = m_generation;
        QObject::connect(
            control, signal, control,
            [this, gen, handler](Qt::MouseButton button) {
                if (alive(gen))
                    handler(button);
            },
            Qt::QueuedConnection);
    }

private:
    void centreOnScreen();
    void releaseDeferred();
    QPointer<FormWindow> m_window;
    QList<QPointer<FormWindow>> m_deferred;
    int m_handlerDepth = 0;
    quint64 m_generation = 0;
    bool m_placed = false;
};

} // namespace md
