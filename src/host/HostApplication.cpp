#include "HostApplication.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

namespace lumova {

void HostApplication::preferDesktopPortal() {
#if defined(Q_OS_LINUX)
    // In a desktop session the file dialogs are the desktop's own (through the portal), not Qt's
    // widget dialog; without a portal the theme falls back to the usual dialogs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") && !qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP"))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
#endif
}

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
    // The interface is Chinese: Qt's own texts (dialog buttons, the file dialog) follow it.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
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
