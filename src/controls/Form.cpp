/*
 * Runs a form window's life cycle around a FormWindow that Load creates and Unload hides and
 * releases. Load bumps the generation, then runs createControls and Form_Load inside a
 * HandlerScope. Show loads on demand and centres the window once per load. Unload asks Form_Unload
 * and clears m_window before hiding. It then deletes the window later or, while a handler of the
 * form is still on the stack, parks it in m_deferred until the outermost HandlerScope ends.
 */
#include "controls/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include <utility>

namespace md {

FormWindow::FormWindow(Form *form) : QWidget(nullptr), m_form(form)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void FormWindow::closeEvent(QCloseEvent *event)
{
    // The form decides; when it agrees it hides and releases this widget itself.
    event->ignore();
    m_form->Unload();
}

void FormWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

void Form::Load()
{
    if (isLoaded())
        return;
    m_window = new FormWindow(this);
    // Bumped before createControls, so that onClick connections made there capture this load's
    // generation.
    ++m_generation;
    HandlerScope scope(*this);
    createControls(m_window);
    m_placed = false;
    Form_Load();
}

void Form::Show()
{
    if (!isLoaded()) {
        // Load adds one to m_generation, so gen is this load's number. If Form_Load unloaded the
        // window, or unloaded and loaded it again, alive(gen) is false.
        const quint64 gen = m_generation + 1;
        Load();
        if (!alive(gen))
            return; // the load handler closed its own window
    }
    if (!m_placed) {
        centreOnScreen();
        m_placed = true;
    }
    m_window->show();
    m_window->raise();
}

bool Form::Unload()
{
    if (!isLoaded())
        return true;
    if (!Form_Unload())
        return false;
    if (!isLoaded())
        return true; // the unload handler's own events closed it meanwhile
    FormWindow *w = m_window.data();
    m_window.clear();
    w->hide();
    if (m_handlerDepth > 0)
        m_deferred.append(w);
    else
        w->deleteLater();
    controlsReleased();
    emit unloaded();
    return true;
}

Form::HandlerScope::HandlerScope(Form &form) : m_form(&form)
{
    ++form.m_handlerDepth;
}

Form::HandlerScope::~HandlerScope()
{
    if (m_form && --m_form->m_handlerDepth == 0)
        m_form->releaseDeferred();
}

void Form::releaseDeferred()
{
    const auto windows = std::exchange(m_deferred, {});
    for (const QPointer<FormWindow> &w : windows) {
        if (w)
            w->deleteLater();
    }
}

void Form::setFixedClient(QWidget *window, int widthTwips, int heightTwips)
{
    window->setFixedSize(tw(widthTwips), tw(heightTwips));
    window->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void Form::centreOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // Before the first show the frame may not yet include the title bar, so the larger of frame
    // and client size is what gets centred.
    const QSize size = m_window->frameGeometry().size().expandedTo(m_window->size());
    m_window->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace md
