/*
 * Pulls the statically linked QML plugins into the program. The engine and window modules are
 * always pulled in. Each optional renderer's module, with its LUMOVA_IMPORT_PREVIEW_RENDERER line,
 * comes in only when its build flag is defined; the archive module has no renderer line.
 */
#include "PreviewWindowPlugins.h"

#include "preview/engine/Renderer.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_WindowPlugin)
#if defined(LUMOVA_HAVE_PREVIEW_TEXT)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_TextPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(text)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_PDF)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_PdfPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(pdf)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_IMAGE)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_ImagePlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(image)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_MEDIA)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_MediaPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(video)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_ARCHIVE)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_ArchivePlugin)
#endif

namespace lumova::preview {

// The body is empty: the imports act at file scope, and callers only need a reference into this
// file.
void importPreviewWindowModules() {}

}  // namespace lumova::preview
