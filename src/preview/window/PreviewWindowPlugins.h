#pragma once

namespace lumova::preview {

// Links the preview window's QML module and the renderer modules it shows (static plugins) into
// the program. Call once before the root QML loads.
void importPreviewWindowModules();

}  // namespace lumova::preview
