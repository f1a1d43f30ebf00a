/*
 * Implements the renderer plumbing: mapping command names to capabilities, RenderInstance owning
 * its QQuickItem, RenderRequest, the default match and the renderer registry. All copies of a
 * RenderRequest share one State, so the first finish or fail wins and later or stale answers are
 * dropped. The registry keeps named factories sorted by priority, then by registration order.
 */
#include "Renderer.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <algorithm>

namespace lumova::preview {

// Unknown names map to None, which canCommand treats as never available.
Capability commands::requiredCapability(QStringView command) {
    if (command == ZoomIn || command == ZoomOut || command == ZoomReset) return Capability::Zoom;
    if (command == RotateRight || command == RotateLeft) return Capability::Rotate;
    return Capability::None;
}

QStringList commands::all() {
    return {ZoomIn, ZoomOut, ZoomReset, RotateRight, RotateLeft};
}

// --- RenderInstance ---------------------------------------------------------------------------

RenderInstance::RenderInstance(Capabilities capabilities, QObject* parent)
    : QObject(parent), m_capabilities(capabilities) {}

// The item is hidden and detached from the viewport before deletion; the QPointer is null if the
// item was already deleted elsewhere, and then nothing is done.
RenderInstance::~RenderInstance() {
    if (m_item) {
        m_item->setVisible(false);
        m_item->setParentItem(nullptr);
        delete m_item.data();
    }
}

// The signal is emitted only on a real change, so the toolbar re-queries commands only then.
void RenderInstance::setCapabilities(Capabilities capabilities) {
    if (m_capabilities == capabilities) return;
    m_capabilities = capabilities;
    emit commandSupportChanged();
}

bool RenderInstance::canCommand(QStringView name) const {
    const Capability needed = commands::requiredCapability(name);
    // A command needing None is never available, whatever the flags.
    return needed != Capability::None && m_capabilities.testFlag(needed);
}

// Setting the same pointer again must not delete the item being kept; a different item deletes the
// previous one.
void RenderInstance::setItem(QQuickItem* item) {
    if (m_item == item) return;
    if (m_item) delete m_item.data();
    m_item = item;
}

// --- RenderRequest ----------------------------------------------------------------------------

struct RenderRequest::State {
    // The state is shared through a shared_ptr by every copy of the request and by cancelled()
    // closures.
    PreviewFile file;
    QSize size;
    ViewerSettings settings;
    QPointer<QQuickItem> viewport;
    Hooks hooks;
    // This is the once-only guard, set by the first finish() or fail().
    bool answered = false;
};

RenderRequest::RenderRequest(const PreviewFile& file, QSize size, const ViewerSettings& settings,
                             QQuickItem* viewport, Hooks hooks)
    : d(std::make_shared<State>()) {
    d->file = file;
    // Negative dimensions are clamped to zero: (-5, 300) becomes (0, 300).
    d->size = size.expandedTo(QSize(0, 0));
    d->settings = settings;
    // Held as a QPointer, so viewport() and qmlEngine() yield nullptr once the viewport is
    // destroyed.
    d->viewport = viewport;
    d->hooks = std::move(hooks);
}

const PreviewFile& RenderRequest::file() const { return d->file; }
QSize RenderRequest::size() const { return d->size; }
const ViewerSettings& RenderRequest::settings() const { return d->settings; }
QQuickItem* RenderRequest::viewport() const { return d->viewport; }

QQmlEngine* RenderRequest::qmlEngine() const {
    return d->viewport ? ::qmlEngine(d->viewport.data()) : nullptr;
}

QQuickItem* RenderRequest::createItem(const QUrl& url, const QVariantMap& properties) const {
    QQmlEngine* engine = qmlEngine();
    if (!engine) return nullptr;
    QQmlComponent component(engine, url, QQmlComponent::PreferSynchronous);
    if (component.isError()) {
        qWarning().noquote() << "[Preview] cannot load" << url.toString() << component.errorString();
        return nullptr;
    }
    QVariantMap initial = properties;
    // This overrides any caller-supplied `visible`, so the item stays hidden until the engine
    // makes the instance current.
    initial.insert(QStringLiteral("visible"), false);
    // The item is created in the viewport's own QML context when it has one, otherwise in the
    // engine's root context.
    QQmlContext* context = qmlContext(d->viewport.data());
    QObject* object = component.createWithInitialProperties(initial, context ? context : engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning().noquote() << "[Preview]" << url.toString() << "is not an Item" << component.errorString();
        // A created object that is not an Item is deleted here rather than leaked.
        delete object;
        return nullptr;
    }
    // With C++ ownership the QML garbage collector will not delete the item; the instance that
    // receives it through setItem owns it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(d->viewport);
    item->setSize(QSizeF(d->size));
    return item;
}

void RenderRequest::setLoading(bool loading) const {
    // Status hooks are ignored for stale requests, so a late worker cannot overwrite the status of
    // the newer file.
    if (isCurrent() && d->hooks.setLoading) d->hooks.setLoading(loading);
}

void RenderRequest::setError(const QString& message) const {
    if (isCurrent() && d->hooks.setError) d->hooks.setError(message);
}

// Without an isCurrent hook the request counts as always current.
bool RenderRequest::isCurrent() const { return !d->hooks.isCurrent || d->hooks.isCurrent(); }

std::function<bool()> RenderRequest::cancelled() const {
    // The closure holds the shared state, so it stays valid after every request copy is gone;
    // without a hook it never reports cancellation.
    return [state = d] { return state->hooks.isCurrent && !state->hooks.isCurrent(); };
}

void RenderRequest::finish(std::unique_ptr<RenderInstance> instance) const {
    // A second answer, or an answer to a stale request, destroys the instance here without
    // delivering it.
    if (d->answered || !isCurrent()) {
        instance.reset();   // superseded: destroyed unseen
        return;
    }
    // The flag is set before calling the hook, so a re-entrant finish or fail from inside the hook
    // is ignored.
    d->answered = true;
    if (d->hooks.finished) d->hooks.finished(std::move(instance));
}

void RenderRequest::fail(const QString& message) const {
    if (d->answered || !isCurrent()) return;
    d->answered = true;
    if (d->hooks.failed) d->hooks.failed(message);
}

bool RenderRequest::isAnswered() const { return d->answered; }

// --- PreviewRenderer --------------------------------------------------------------------------

void PreviewRenderer::match(const PreviewFile& file, QObject* context,
                            std::function<void(bool)> answer) const {
    Q_UNUSED(context);
    // The context is unused because the answer is given synchronously.
    answer(matches(file));
}

// --- RendererRegistry -------------------------------------------------------------------------

RendererRegistry& RendererRegistry::global() {
    // This function-local static is built on first use, so LUMOVA_PREVIEW_RENDERER initialisers in
    // other translation units find it ready whatever the static initialisation order.
    static RendererRegistry registry;
    return registry;
}

bool RendererRegistry::add(const QString& name, int priority, Factory factory) {
    // An existing name gets the new priority and factory in place and keeps its sequence number.
    for (Entry& e : m_entries) {
        if (e.name == name) {
            e.priority = priority;
            e.factory = std::move(factory);
            return true;
        }
    }
    m_entries.append(Entry{name, priority, std::move(factory), m_sequence++});
    // The list is sorted by priority descending, ties by sequence: Image (500, seq 0), Text (300,
    // seq 1) and a custom renderer (300, seq 2) keep that order.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.sequence < b.sequence;
    });
    return true;
}

bool RendererRegistry::contains(const QString& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
}

QStringList RendererRegistry::names() const {
    QStringList list;
    for (const Entry& e : m_entries) list.append(e.name);
    return list;
}

std::shared_ptr<PreviewRenderer> RendererRegistry::create(const QString& name) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return e.factory();
    return nullptr;
}

RendererList RendererRegistry::create(const QStringList& names) const {
    RendererList list;
    for (const QString& name : names)
        if (auto renderer = create(name)) list.append(renderer);
    return list;
}

RendererList RendererRegistry::createAll() const {
    RendererList list;
    // Renderers are created in the stored sorted order.
    for (const Entry& e : m_entries) list.append(e.factory());
    return list;
}

}  // namespace lumova::preview
