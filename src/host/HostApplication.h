#pragma once

#include <QApplication>

namespace lumova {

// The process's application object. It notices every way of quitting (menu, system, session end)
// before Qt starts closing windows, so that the close-hides rule lets those closes through.
class HostApplication : public QApplication {
    Q_OBJECT
public:
    HostApplication(int& argc, char** argv);
    // Called before the application object exists: the platform theme is chosen at construction.
    static void preferDesktopPortal();
    bool isQuitting() const { return m_quitting; }
    // The menu's quit item.
    void requestQuit();

signals:
    void quitting();

protected:
    bool event(QEvent* event) override;

private:
    void markQuitting();
    bool m_quitting = false;
};

}  // namespace lumova
