#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace lumova {

// Closing the main window hides it; the process lives on until a real quit. Also the ways of
// bringing the window forward.
class WindowLifecycle : public QObject {
    Q_OBJECT
public:
    explicit WindowLifecycle(QObject* parent = nullptr);

    void setWindow(QWindow* window);
    QWindow* window() const { return m_window; }

    // While quitting, close requests pass so that the application can end.
    void setQuitting(bool quitting) { m_quitting = quitting; }
    bool quitting() const { return m_quitting; }

    // Second launch: un-minimise, show, focus.
    void restoreFromSecondLaunch();
    // Re-activation (Dock icon) and the show command: show, focus.
    void showAndFocus();
    // Tray click: show, focus, and lift above other applications' windows without pinning.
    void showFocusAndLift();
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_window;
    bool m_quitting = false;
};

}  // namespace lumova
