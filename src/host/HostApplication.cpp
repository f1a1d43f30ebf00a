#include "HostApplication.h"

#include <QEvent>

namespace lumova {

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    connect(this, &QGuiApplication::commitDataRequest, this, [this] { markQuitting(); });
}

void HostApplication::markQuitting() {
    if (m_quitting) return;
    m_quitting = true;
    emit quitting();
}

void HostApplication::requestQuit() {
    markQuitting();
    quit();
}

bool HostApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit) markQuitting();
    return QApplication::event(event);
}

}  // namespace lumova
