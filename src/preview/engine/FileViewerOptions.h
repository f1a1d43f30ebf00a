#pragma once

#include "preview/engine/Palette.h"
#include "preview/engine/PreviewFile.h"
#include "preview/engine/PreviewMessages.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;

namespace lumova::preview {

class PreviewRenderer;
class ToolbarContext;

enum class Fit { Contain, Cover, Actual, ScaleDown };
Fit fitFromText(QStringView text);   // "contain", "cover", "actual", "scale-down"; else Contain
QString fitText(Fit fit);

// What the built-in fallback renderer does with a file no renderer takes.
enum class FallbackMode { Inline, Download, Custom };
FallbackMode fallbackModeFromText(QStringView text);   // "inline", "download", "custom"; else Inline
QString fallbackModeText(FallbackMode mode);

// Any value that is not a positive finite number counts as 1.
double normalizedZoom(double zoom);

// A caller-defined toolbar button. `disabled` and `hidden` are evaluated again on every toolbar
// update; absent functions mean "enabled" and "shown".
struct ToolbarAction {
    QString id;
    QString label;
    QString title;
    QString className;
    QString icon;          // SVG markup (cleaned before drawing) or an image URL
    double order = 0;      // position among the actions (absent counts as 0)
    std::function<bool(const ToolbarContext&)> disabled;
    std::function<bool(const ToolbarContext&)> hidden;
    std::function<void(ToolbarContext&)> onClick;
};

// The toolbar record. `zoom`, `rotate`, `print` show their controls only when true; `download`,
// `fullscreen`, `search` unless false. `order`, when present, alone decides which controls appear
// and in which order (an id that is not a built-in control names a caller action).
struct ToolbarOptions {
    bool zoom = false;
    bool rotate = false;
    bool print = false;
    bool download = true;
    bool fullscreen = true;
    bool search = true;
    std::optional<QStringList> order;
    QHash<QString, QString> labels;
    QHash<QString, QString> titles;
    QHash<QString, QString> icons;
    QList<ToolbarAction> actions;
    // A caller-drawn toolbar: a QML component instantiated once with a `context` property (the
    // ToolbarContext); it re-reads the context's properties as they change.
    QQmlComponent* render = nullptr;

    // `toolbar: true`: zoom, rotate, download, fullscreen, print and search all on.
    static ToolbarOptions all();
};

// Options of a FileViewer (the engine). Native callers build this directly; the QML element
// FileViewerElement maps its properties onto it.
struct FileViewerOptions {
    // A single source with optional name and type, or a list (a non-empty list wins).
    std::optional<PreviewSource> file;
    QString fileName;
    QString mimeType;
    QList<PreviewEntry> files;
    int initialIndex = 0;   // clamped into the list

    // The ordered renderer list; the built-in fallback renderer is always appended.
    QList<std::shared_ptr<PreviewRenderer>> plugins;
    std::optional<ToolbarOptions> toolbar;   // absent: no toolbar

    Fit fit = Fit::Contain;
    FallbackMode fallback = FallbackMode::Inline;
    std::shared_ptr<PreviewRenderer> renderFallback;   // used when fallback is Custom
    double zoom = 1;
    Theme theme = Theme::Light;
    QString locale = QStringLiteral("zh-CN");
    QHash<QString, QString> messages;   // overrides of single locale keys

    std::function<void(const PreviewFile&)> onLoad;
    std::function<void(const QString& error, const PreviewFile&)> onError;
    std::function<void(const PreviewFile&)> onUnsupported;

    // The entries this option set describes (files, or the single file, or none).
    QList<PreviewEntry> entries() const;
};

// The options as renderers see them: fit, fallback, zoom and texts resolved, theme applied.
struct ViewerSettings {
    Fit fit = Fit::Contain;
    FallbackMode fallback = FallbackMode::Inline;
    double zoom = 1;
    Theme theme = Theme::Light;
    bool dark = false;          // the theme in effect now ("auto" resolved)
    Palette palette = Palette::light();
    PreviewMessages messages;
    std::shared_ptr<PreviewRenderer> renderFallback;
    bool hasToolbar = false;

    static ViewerSettings resolve(const FileViewerOptions& options, bool systemPrefersDark);
};

}  // namespace lumova::preview
