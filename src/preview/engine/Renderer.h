#pragma once

// The renderer interface of the preview engine.
//
// A renderer (PreviewRenderer) is one format family: image, video, text, PDF, office … The engine
// (FileViewer) keeps an ordered list of renderers and appends the built-in fallback renderer.
// For each file it asks the renderers in list order whether they take it (`match`, which may
// answer late); the first that answers true renders the file; later renderers are not asked.
// Matching looks only at the descriptor (extension, MIME type, name), never at the content.
//
// Rendering is asynchronous: `render` receives a RenderRequest and answers it exactly once, now or
// later, with `finish(instance)` or `fail(message)`. Heavy work (reading, decoding, parsing) runs
// on a thread pool; answers are given on the GUI thread. A request belongs to one load: when the
// user moved to another file (or the engine was destroyed) `isCurrent()` turns false, and an
// instance delivered to a stale request is destroyed at once without ever being shown.
//
// A RenderInstance is the rendered file: it owns its QQuickItem (placed into the engine's
// viewport), handles the toolbar commands it declares, and offers optional interfaces:
// SearchableText (the toolbar's text search) and Printable (printing). Only one instance is ever
// current; the engine deletes the previous one before loading the next file.
//
// Registering a renderer
// ----------------------
// 1. Subclass PreviewRenderer (name, priority, capabilities, matches, render) and RenderInstance.
// 2. In the renderer's .cpp, at namespace scope:
//        LUMOVA_PREVIEW_RENDERER(text, lumova::preview::RendererPriority::Text, TextRenderer)
//    This adds a factory to RendererRegistry::global() under the name "text".
// 3. A program that wants the renderer (the app, lumova-inspect, a test) links its library and
//    writes, in one of its own .cpp files:
//        LUMOVA_IMPORT_PREVIEW_RENDERER(text)
//    (static libraries drop object files nothing refers to; the import refers to it).
// 4. Callers build their list with RendererRegistry::global().create({"image", "video", "text",
//    "pdf", "office"}) (explicit order) or createAll() (by priority, highest first). Tests may
//    also put their own renderers straight into FileViewerOptions::plugins.
//
// A renderer that can say more about a file than its name (the text renderer's language key)
// answers `describe`; lumova-inspect prints it.

#include "preview/engine/FileViewerOptions.h"
#include "preview/engine/PreviewFile.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QPainter;
class QQmlEngine;
class QRectF;

namespace lumova::preview {

// What a renderer (and its instances) can do. The toolbar enables controls from these flags.
enum class Capability : quint32 {
    None = 0,
    Zoom = 0x01,     // commands zoom-in, zoom-out, zoom-reset
    Rotate = 0x02,   // commands rotate-right, rotate-left
    Search = 0x04,   // the instance offers SearchableText
    Print = 0x08,    // the instance offers Printable
    Copy = 0x10,     // the instance copies its text (its own copy action)
};
Q_DECLARE_FLAGS(Capabilities, Capability)
Q_DECLARE_OPERATORS_FOR_FLAGS(Capabilities)

// Command names passed to RenderInstance::command / canCommand.
namespace commands {
inline constexpr QLatin1String ZoomIn{"zoom-in"};
inline constexpr QLatin1String ZoomOut{"zoom-out"};
inline constexpr QLatin1String ZoomReset{"zoom-reset"};
inline constexpr QLatin1String RotateRight{"rotate-right"};
inline constexpr QLatin1String RotateLeft{"rotate-left"};
// The capability a command needs (None for unknown names).
Capability requiredCapability(QStringView command);
QStringList all();
}  // namespace commands

// Priorities of the built-in renderers (higher is asked first by RendererRegistry::createAll).
namespace RendererPriority {
inline constexpr int Image = 500;
inline constexpr int Video = 400;
inline constexpr int Text = 300;
inline constexpr int Pdf = 200;
inline constexpr int Office = 100;
}  // namespace RendererPriority

// One search hit: `length` characters from `start` inside segment `segment`.
struct TextMatch {
    int segment = 0;
    int start = 0;
    int length = 0;
    bool operator==(const TextMatch&) const = default;
};

// The text an instance offers to the toolbar's search. The text is cut into segments in reading
// order (a line, a paragraph, a cell, a page — the renderer's choice); a match never spans two
// segments. The engine finds the matches (case-insensitive, non-overlapping, left to right,
// whitespace-only segments skipped) and hands them back to be drawn highlighted.
class SearchableText {
public:
    virtual ~SearchableText() = default;
    virtual int searchSegmentCount() const = 0;
    virtual QString searchSegment(int index) const = 0;
    // Draw exactly these matches highlighted (the palette's searchHighlight colour), replacing
    // earlier highlights. An empty list clears them.
    virtual void setSearchMatches(const QList<TextMatch>& matches) = 0;
    // Scroll a match into view: centred vertically, nearest horizontally.
    virtual void revealSearchMatch(const TextMatch& match) { Q_UNUSED(match); }
};

// What an instance offers to printing. Either flowing content (a document the engine paginates
// with the print style: white paper, #111827 text, the base font stack, 16 px margins,
// preformatted text wrapped at 12 px) or fixed pages (PDF pages, slides, images), one per sheet.
class Printable {
public:
    virtual ~Printable() = default;
    // Flowing content; return nullptr to print fixed pages instead.
    virtual std::unique_ptr<QTextDocument> printDocument() const { return nullptr; }
    // Fixed pages: the count, each page's size in points and its painting into `target`
    // (device coordinates of the sheet's printable area, aspect ratio kept by the engine).
    virtual int printPageCount() const { return 0; }
    virtual QSizeF printPageSize(int page) const { Q_UNUSED(page); return {}; }
    virtual void paintPrintPage(int page, QPainter& painter, const QRectF& target) const {
        Q_UNUSED(page); Q_UNUSED(painter); Q_UNUSED(target);
    }
    // Presentation mode: each sheet is exactly the page size without margins (landscape when
    // wider than tall), one slide per sheet.
    virtual bool isSlideDeck() const { return false; }
};

// The rendered file. Deleting the instance destroys it (its item goes with it).
class RenderInstance : public QObject {
    Q_OBJECT
public:
    explicit RenderInstance(Capabilities capabilities = Capability::None, QObject* parent = nullptr);
    ~RenderInstance() override;

    // The visual, or nullptr when running without a scene (lumova-inspect, unit tests). The
    // engine parents it to the viewport, keeps it at the viewport's size and shows it once the
    // instance is current.
    QQuickItem* item() const { return m_item; }

    Capabilities capabilities() const { return m_capabilities; }
    void setCapabilities(Capabilities capabilities);

    // The viewport was resized (whole pixels, never negative).
    virtual void resize(QSize size) { Q_UNUSED(size); }
    // A toolbar command ("zoom-in", …). Answers true when handled.
    virtual bool command(QStringView name) { Q_UNUSED(name); return false; }
    // Whether a command is available now. The default follows the capability flags.
    virtual bool canCommand(QStringView name) const;

    // The optional interfaces; nullptr when not offered.
    virtual SearchableText* searchableText() { return nullptr; }
    virtual Printable* printable() { return nullptr; }

signals:
    // The zoom factor the instance shows now; a value that is not a positive finite number (or
    // exactly 1 when the renderer prefers "no zoom") clears the toolbar's zoom label.
    void zoomChanged(double factor);
    // The set of available commands changed (a picture failed to decode, …).
    void commandSupportChanged();
    // The searchable text grew (text extracted in the background): the engine runs the current
    // search again so that its count and highlights cover the new text.
    void searchableTextChanged();
    // The user asked to save the file (a card's download link, a renderer's own button). The
    // engine runs the same download as the toolbar's control.
    void downloadRequested();

protected:
    // Takes ownership of the item (deleted with the instance).
    void setItem(QQuickItem* item);

private:
    QPointer<QQuickItem> m_item;
    Capabilities m_capabilities;
};

// One load's request to a renderer. Cheap to copy; every copy refers to the same request.
class RenderRequest {
public:
    struct Hooks {
        std::function<bool()> isCurrent;   // still this load? (thread-safe: workers poll it)
        std::function<void(std::unique_ptr<RenderInstance>)> finished;   // engine takes it
        std::function<void(const QString&)> failed;
        std::function<void(bool)> setLoading;
        std::function<void(const QString&)> setError;
    };

    RenderRequest(const PreviewFile& file, QSize size, const ViewerSettings& settings,
                  QQuickItem* viewport, Hooks hooks);

    const PreviewFile& file() const;
    QSize size() const;                        // the viewport in whole pixels
    const ViewerSettings& settings() const;    // fit, fallback, zoom, theme, palette, texts
    QQuickItem* viewport() const;              // nullptr without a scene
    QQmlEngine* qmlEngine() const;             // the viewport's engine, or nullptr

    // Creates a QML item from `url` (e.g. "qrc:/qt/qml/Lumova/Preview/Text/CodeView.qml") with
    // initial properties, parented to the viewport and hidden until the instance is current.
    // Returns nullptr without a scene or when the component has errors (logged with "[Preview]").
    QQuickItem* createItem(const QUrl& url, const QVariantMap& properties = {}) const;

    // Status line: shows or hides the loading text; shows an error text.
    void setLoading(bool loading) const;
    void setError(const QString& message) const;

    // False once the engine moved to another file or was destroyed. Thread-safe: a worker may
    // poll cancelled() to stop early.
    bool isCurrent() const;
    std::function<bool()> cancelled() const;

    // The answer (GUI thread, once; later answers are ignored and their instances deleted).
    void finish(std::unique_ptr<RenderInstance> instance) const;
    void fail(const QString& message) const;
    bool isAnswered() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

class PreviewRenderer {
public:
    virtual ~PreviewRenderer() = default;

    virtual QString name() const = 0;          // "image", "video", "text", "pdf", "office" …
    virtual int priority() const { return 0; }
    virtual Capabilities capabilities() const { return Capability::None; }

    // Whether this renderer takes the file, from its extension, MIME type and name only.
    virtual bool matches(const PreviewFile& file) const = 0;
    // The engine asks through match(): answer exactly once, now or later (GUI thread). The
    // default answers matches() at once. `context` is alive as long as the answer is wanted.
    virtual void match(const PreviewFile& file, QObject* context,
                       std::function<void(bool)> answer) const;

    // Renders the file: answer the request with finish() or fail(). A renderer that cannot draw a
    // damaged file should finish with its own failure card instead of failing.
    virtual void render(const RenderRequest& request) = 0;

    // Facts for tools (lumova-inspect): e.g. {"language": "python"} from the text renderer.
    virtual QJsonObject describe(const PreviewFile& file) const { Q_UNUSED(file); return {}; }
};

using RendererList = QList<std::shared_ptr<PreviewRenderer>>;

// Named renderer factories. Renderers add themselves with LUMOVA_PREVIEW_RENDERER.
class RendererRegistry {
public:
    using Factory = std::function<std::shared_ptr<PreviewRenderer>()>;

    static RendererRegistry& global();

    // Adds (or replaces) a factory. Returns true so that it can initialise a static.
    bool add(const QString& name, int priority, Factory factory);
    bool contains(const QString& name) const;
    QStringList names() const;   // by priority, highest first
    std::shared_ptr<PreviewRenderer> create(const QString& name) const;   // nullptr if unknown
    // The named renderers in the given order; unknown names are skipped.
    RendererList create(const QStringList& names) const;
    // Every registered renderer, by priority (highest first; equal priority: registration order).
    RendererList createAll() const;

private:
    struct Entry {
        QString name;
        int priority = 0;
        Factory factory;
        int sequence = 0;
    };
    QList<Entry> m_entries;
    int m_sequence = 0;
};

// The built-in fallback renderer (always last; always matches): the fallback card, or the
// caller's renderFallback when the fallback mode is Custom.
std::shared_ptr<PreviewRenderer> makeFallbackRenderer();

}  // namespace lumova::preview

#define LUMOVA_PREVIEW_RENDERER(key, priority, Type)                                            \
    namespace {                                                                                \
    const bool lumovaPreviewRendererAdded_##key = ::lumova::preview::RendererRegistry::global() \
        .add(QStringLiteral(#key), (priority), [] { return std::make_shared<Type>(); });        \
    }                                                                                          \
    extern "C" int lumovaPreviewRendererAnchor_##key() { return lumovaPreviewRendererAdded_##key ? 1 : 0; }

#define LUMOVA_IMPORT_PREVIEW_RENDERER(key)                                                     \
    extern "C" int lumovaPreviewRendererAnchor_##key();                                        \
    namespace {                                                                                \
    [[maybe_unused]] const int lumovaPreviewRendererImported_##key =                           \
        lumovaPreviewRendererAnchor_##key();                                                   \
    }
