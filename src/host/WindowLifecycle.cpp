/*
 * Keeps one main window alive across close requests: an event filter on the window swallows Close
 * and hides the window, unless setQuitting(true) came first. The show helpers bring it back. The
 * window is held through a QPointer, so every method does nothing once the window is destroyed.
 */
#include "WindowLifecycle.h"

#include <QEvent>
#include <QGuiApplication>

namespace lumova {

WindowLifecycle::WindowLifecycle(QObject* parent) : QObject(parent) {}

void WindowLifecycle::setWindow(QWindow* window) {
    // The filter moves with the window, so a window replaced here stops being hidden on close.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        event->ignore();
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowLifecycle::restoreFromSecondLaunch() {
    if (!m_window) return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    showAndFocus();
}

void WindowLifecycle::showAndFocus() {
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void WindowLifecycle::showFocusAndLift() {
    if (!m_window) return;
    showAndFocus();
    const Qt::WindowFlags flags = m_window->flags();
    // Setting stay-on-top raises the window above other applications, and clearing it at once
    // keeps it from staying pinned; the final show() keeps it visible after the flag changes.
    m_window->setFlags(flags | Qt::WindowStaysOnTopHint);
    m_window->setFlags(flags & ~Qt::WindowStaysOnTopHint);
    m_window->show();
}

void WindowLifecycle::hide() {
    if (m_window) m_window->hide();
}

}  // namespace lumova
