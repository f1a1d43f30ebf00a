#pragma once

#include <QStringList>

namespace lumova::preview {

// Opens the preview engine in its own window over the given files (local paths or URLs), with
// the toolbar and previous/next among them; no sign-in. Runs the event loop until the window
// closes and returns its exit code. Call after the QApplication exists.
int runStandalonePreview(const QStringList& files);

}  // namespace lumova::preview
