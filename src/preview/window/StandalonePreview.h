#pragma once

#include <QStringList>

class QQmlApplicationEngine;
class QQuickWindow;

namespace lumova::preview {

// Opens the preview engine in its own window over the given files (local paths or URLs), with
// the toolbar and previous/next among them; no sign-in. Runs the event loop until the window
// closes and returns its exit code. Call after the QApplication exists. With a screenshot path the
// window is saved as PNG once the first file has had time to render, and the program ends.
int runStandalonePreview(const QStringList& files, const QString& screenshotPath = {});

// Creates the preview window in `engine` without running the event loop (tests, embedding).
// Returns nullptr when the window cannot be created.
QQuickWindow* createStandalonePreview(QQmlApplicationEngine& engine, const QStringList& files);

}  // namespace lumova::preview
