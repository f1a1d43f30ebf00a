/*
 * Opens the preview window on its own. Arguments are turned into URLs and given to the QML window
 * as its "files" property. runStandalonePreview runs the event loop and can save a screenshot and
 * quit. createStandalonePreview does the setup for it and for callers that run their own loop.
 */
#include "StandalonePreview.h"

#include "PreviewWindowPlugins.h"

#include "preview/engine/FileViewer.h"
#include "preview/engine/Renderer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QTimer>
#include <QUrl>

namespace lumova::preview {

QQuickWindow* createStandalonePreview(QQmlApplicationEngine& engine, const QStringList& files) {
    QStringList sources;
    for (const QString& file : files) {
        // Local paths become absolute file URLs; any other text, such as web addresses, passes
        // unchanged.
        const PreviewSource source = PreviewSource::fromUserText(file);
        if (source.kind == PreviewSource::Kind::LocalFile) {
            // Relative paths are relative to where the user started the program.
            sources.append(QUrl::fromLocalFile(QFileInfo(source.text).absoluteFilePath()).toString());
        } else {
            sources.append(file);
        }
    }
    // Modules, style and import path must be in place before load, and initial properties must be
    // set before load to apply.
    importPreviewWindowModules();
    if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Basic"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("files"), sources}});
    // Counting roots beforehand detects a failed load even when the engine already holds other
    // windows; a new window is the last root.
    const int before = int(engine.rootObjects().size());
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Window/StandalonePreviewWindow.qml")));
    if (engine.rootObjects().size() <= before) {
        qWarning() << "[Preview] the preview window could not be created";
        return nullptr;
    }
    // Yields nullptr if the root object is not a window.
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
}

int runStandalonePreview(const QStringList& files, const QString& screenshotPath) {
    if (!QCoreApplication::instance()) {
        qWarning() << "[Preview] runStandalonePreview needs an application object";
        return 1;
    }
    QQmlApplicationEngine engine;
    QQuickWindow* window = createStandalonePreview(engine, files);
    if (!window) return 1;
    if (!screenshotPath.isEmpty()) {
        // With the window as context, the timer dies with it. The exit code is 0 when the PNG was
        // saved, else 1.
        QTimer::singleShot(1500, window, [window, screenshotPath] {
            const bool ok = window->grabWindow().save(screenshotPath);
            qInfo().noquote() << (ok ? "[Preview] screenshot saved to" : "[Preview] screenshot failed:")
                              << screenshotPath;
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    return QCoreApplication::exec();
}

}  // namespace lumova::preview
