/*
 * Converts the fit and fallback option texts to their enums and back, using the default value for
 * any unknown text. It also turns FileViewerOptions into the resolved ViewerSettings that
 * renderers receive, including a zoom made usable, the palette and the messages.
 */
#include "FileViewerOptions.h"

#include <cmath>

namespace lumova::preview {

// Any text other than cover, actual or scale-down, including an empty one, gives Contain.
Fit fitFromText(QStringView text) {
    if (text == u"cover") return Fit::Cover;
    if (text == u"actual") return Fit::Actual;
    if (text == u"scale-down") return Fit::ScaleDown;
    return Fit::Contain;
}

QString fitText(Fit fit) {
    switch (fit) {
    case Fit::Cover: return QStringLiteral("cover");
    case Fit::Actual: return QStringLiteral("actual");
    case Fit::ScaleDown: return QStringLiteral("scale-down");
    case Fit::Contain: break;
    }
    return QStringLiteral("contain");
}

// Any text other than download or custom gives Inline.
FallbackMode fallbackModeFromText(QStringView text) {
    if (text == u"download") return FallbackMode::Download;
    if (text == u"custom") return FallbackMode::Custom;
    return FallbackMode::Inline;
}

QString fallbackModeText(FallbackMode mode) {
    switch (mode) {
    case FallbackMode::Download: return QStringLiteral("download");
    case FallbackMode::Custom: return QStringLiteral("custom");
    case FallbackMode::Inline: break;
    }
    return QStringLiteral("inline");
}

// NaN, infinite, zero or negative zooms all become 1.0, so renderers always get a usable factor.
double normalizedZoom(double zoom) { return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0; }

// Turns on every built-in control and leaves order, labels and actions at their defaults.
ToolbarOptions ToolbarOptions::all() {
    ToolbarOptions o;
    o.zoom = o.rotate = o.print = o.download = o.fullscreen = o.search = true;
    return o;
}

QList<PreviewEntry> FileViewerOptions::entries() const {
    // A non-empty files list wins over a single file, whose entry takes the options' name and
    // type.
    if (!files.isEmpty()) return files;
    if (file) return {PreviewEntry{*file, fileName, mimeType}};
    return {};
}

ViewerSettings ViewerSettings::resolve(const FileViewerOptions& options, bool systemPrefersDark) {
    ViewerSettings s;
    s.fit = options.fit;
    s.fallback = options.fallback;
    s.zoom = normalizedZoom(options.zoom);
    s.theme = options.theme;
    s.palette = Palette::forTheme(options.theme, systemPrefersDark);
    s.dark = s.palette.isDark;
    s.messages = PreviewMessages(options.locale, options.messages);
    s.renderFallback = options.renderFallback;
    // Only records whether a toolbar was asked for, not which controls it has.
    s.hasToolbar = options.toolbar.has_value();
    return s;
}

}  // namespace lumova::preview
