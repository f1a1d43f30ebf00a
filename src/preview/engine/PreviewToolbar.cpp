/*
 * Builds the preview toolbar's control list and keeps its live state. Free functions turn
 * ToolbarOptions into ordered ToolbarControl records (built-ins from a fixed table, caller actions
 * by index) and clean SVG icons. PreviewToolbar holds the current file, position, zoom, command
 * support and search state, forwards actions to its FileViewer, and emits changed or searchChanged
 * for QML. configure() and update() rebuild or refresh the controls; since update() clears command
 * support and zoom on each load, setCommandSupport() has to follow it.
 */
#include "PreviewToolbar.h"

#include "FileViewer.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace lumova::preview {

namespace {

struct BuiltIn {
    const char* id;
    const char* label;
    const char* title;
};

// Table order is the order builtInToolbarIds reports, and the default list in toolbarControls
// follows the same order. Labels and titles here are used only when the options give none.
constexpr BuiltIn kBuiltIns[] = {
    {"previous", "Prev", "Previous file"},
    {"next", "Next", "Next file"},
    {"queue", "", "Current file position"},
    {"zoom-out", "-", "Zoom out"},
    {"zoom-in", "+", "Zoom in"},
    {"zoom-reset", "100%", "Reset zoom"},
    {"rotate-right", "Rotate", "Rotate right"},
    {"download", "Download", "Download file"},
    {"fullscreen", "Fullscreen", "Open preview fullscreen"},
    {"print", "Print", "Print preview"},
    {"search", "Search", "Search preview text"},
};

// Linear scan; nullptr for an unknown id, which isBuiltInToolbarId relies on.
const BuiltIn* builtIn(const QString& id) {
    for (const BuiltIn& b : kBuiltIns)
        if (id == QLatin1String(b.id)) return &b;
    return nullptr;
}

bool isCommandId(const QString& id) {
    return id == u"zoom-out" || id == u"zoom-in" || id == u"zoom-reset" || id == u"rotate-right";
}

bool isListOnlyId(const QString& id) { return id == u"previous" || id == u"next" || id == u"queue"; }

// Callers pass only built-in ids, because b is dereferenced without a null check.
ToolbarControl makeBuiltIn(const QString& id, const ToolbarOptions& options) {
    const BuiltIn* b = builtIn(id);
    ToolbarControl c;
    c.id = id;
    c.kind = id == u"queue" ? ToolbarControl::Kind::Queue
             : id == u"search" ? ToolbarControl::Kind::Search
                               : ToolbarControl::Kind::Button;
    c.label = options.labels.value(id, QLatin1String(b->label));
    // The title falls back to the label override, then to the table title; labels {"download":
    // "Get"} with no title gives the title "Get", not "Download file".
    c.title = options.titles.value(id, options.labels.value(id, QLatin1String(b->title)));
    const QString icon = options.icons.value(id);
    // An icon that starts with "<" after trimming is treated as SVG markup and cleaned; anything
    // else passes through unchanged as an image URL.
    c.icon = icon.trimmed().startsWith(u'<') ? sanitizeIconMarkup(icon) : icon;
    c.className = QStringLiteral("ofv-toolbar-") + id;
    return c;
}

ToolbarControl makeAction(const ToolbarAction& action, int index) {
    ToolbarControl c;
    c.id = action.id;
    c.kind = ToolbarControl::Kind::Action;
    c.label = action.label;
    // An empty title falls back to the label.
    c.title = !action.title.isEmpty() ? action.title : action.label;
    c.icon = action.icon.trimmed().startsWith(u'<') ? sanitizeIconMarkup(action.icon) : action.icon;
    c.className = action.className;
    // Keeps the action's position in options.actions so its callbacks can be found later, whatever
    // place sorting gives the control.
    c.actionIndex = index;
    return c;
}

}  // namespace

QString ToolbarContext::zoomLabel() const {
    const auto z = zoom();
    return z ? zoomPercentText(*z) : QStringLiteral("100%");
}

// For example, 0.996 gives 99.6 + 0.5 = 100.1, which floors to 100, so "100%"; 1.25 gives 125.5,
// which floors to 125.
QString zoomPercentText(double factor) {
    // Nearest whole number, halves up (as 1.005 × 100 = 100.49999… stays 100).
    return QString::number(qint64(std::floor(factor * 100 + 0.5))) + u'%';
}

QStringList builtInToolbarIds() {
    QStringList ids;
    for (const BuiltIn& b : kBuiltIns) ids.append(QLatin1String(b.id));
    return ids;
}

bool isBuiltInToolbarId(const QString& id) { return builtIn(id) != nullptr; }

// A list means more than one file. With an explicit order, ids appear exactly as listed: unknown
// ids are dropped, list-only ids are dropped for a single file, actions not named are left out, a
// repeated id appears twice, and an id naming both a built-in and an action gives the built-in.
// Without an order, flags pick built-ins, followed by every action.
QList<ToolbarControl> toolbarControls(const ToolbarOptions& options, int length) {
    QList<ToolbarControl> controls;
    const bool list = length > 1;
    // Returns the first action with that id, so duplicate action ids all resolve to the first.
    auto actionIndex = [&](const QString& id) {
        for (int i = 0; i < options.actions.size(); ++i)
            if (options.actions.at(i).id == id) return i;
        return -1;
    };
    if (options.order) {
        for (const QString& id : *options.order) {
            if (isBuiltInToolbarId(id)) {
                if (isListOnlyId(id) && !list) continue;
                controls.append(makeBuiltIn(id, options));
            } else if (const int i = actionIndex(id); i >= 0) {
                controls.append(makeAction(options.actions.at(i), i));
            }
        }
        return controls;
    }
    QStringList ids;
    if (list) ids << QStringLiteral("previous") << QStringLiteral("next") << QStringLiteral("queue");
    if (options.zoom) ids << QStringLiteral("zoom-out") << QStringLiteral("zoom-in") << QStringLiteral("zoom-reset");
    if (options.rotate) ids << QStringLiteral("rotate-right");
    if (options.download) ids << QStringLiteral("download");
    if (options.fullscreen) ids << QStringLiteral("fullscreen");
    if (options.print) ids << QStringLiteral("print");
    if (options.search) ids << QStringLiteral("search");
    for (const QString& id : ids) controls.append(makeBuiltIn(id, options));
    // Actions are sorted by their order field; the stable sort keeps array order among equal
    // values, so orders {2,1,1} give indices 1, 2, 0.
    QList<int> order(options.actions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return options.actions.at(a).order < options.actions.at(b).order;
    });
    for (int i : order) controls.append(makeAction(options.actions.at(i), i));
    return controls;
}

// The markup is re-serialized through an XML reader and writer, so only what this loop writes
// reaches the output.
QString sanitizeIconMarkup(const QString& markup) {
    static const QSet<QString> elements{"svg",      "g",       "path",    "circle", "rect",
                                        "line",     "polyline", "polygon", "ellipse", "defs",
                                        "title",    "desc"};
    static const QSet<QString> attributes{
        "aria-hidden", "class", "cx", "cy", "d", "fill", "focusable", "height", "id", "points", "r",
        "rx", "ry", "stroke", "stroke-linecap", "stroke-linejoin", "stroke-width", "transform",
        "viewBox", "width", "x", "x1", "x2", "y", "y1", "y2"};
    QXmlStreamReader reader(markup);
    QString out;
    QXmlStreamWriter writer(&out);
    int skipDepth = 0;   // > 0 while inside a dropped element
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            // Once inside a dropped element, every nested start tag also deepens the skip, so
            // allowed children go too. <svg><foreignObject><path/></foreignObject></svg> keeps
            // only the svg element.
            if (skipDepth > 0 || !elements.contains(name)) {
                ++skipDepth;
                continue;
            }
            writer.writeStartElement(name);
            // The default SVG namespace is written explicitly on each svg element.
            if (name == u"svg") writer.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QString attrName = attribute.qualifiedName().toString();
                // Names such as onload or ONCLICK, and any prefixed name like xlink:href, are
                // rejected before the allow-list check.
                if (attrName.startsWith(u"on", Qt::CaseInsensitive) || attrName.contains(u':')) continue;
                if (!attributes.contains(attrName) && !attrName.startsWith(u"data-")) continue;
                // The value is compared trimmed and lower-cased, so " JavaScript:..." is caught;
                // the untouched original value is what gets written.
                const QString value = attribute.value().toString().trimmed().toLower();
                if (value.startsWith(u"javascript:") || value.startsWith(u"data:text/html") ||
                    value.startsWith(u"vbscript:"))
                    continue;
                writer.writeAttribute(attrName, attribute.value().toString());
            }
        } else if (reader.isEndElement()) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            writer.writeEndElement();
        } else if (reader.isCharacters() && skipDepth == 0) {
            // Whitespace-only text is dropped. Text inside a skipped element never reaches the
            // writer.
            if (!reader.isWhitespace()) writer.writeCharacters(reader.text().toString());
        }
    }
    // Any parse error, truncated markup included, discards the partial output.
    if (reader.hasError()) return {};
    return out;
}

// --- PreviewToolbar ---------------------------------------------------------------------------

PreviewToolbar::PreviewToolbar(FileViewer* viewer) : QObject(viewer), m_viewer(viewer) {
    // Connected in the constructor, so it runs before receivers connected later; anything reacting
    // to changed already sees the new revision.
    connect(this, &PreviewToolbar::changed, this, [this] { ++m_revision; }, Qt::DirectConnection);
}

// nullopt disables the toolbar altogether.
void PreviewToolbar::configure(std::optional<ToolbarOptions> options) {
    m_options = std::move(options);
    rebuild();
}

void PreviewToolbar::rebuild() {
    // Options with render set give no controls, because QML draws renderComponent instead; no
    // options give none either.
    m_controls = m_options && !m_options->render ? toolbarControls(*m_options, m_length) : QList<ToolbarControl>{};
    emit changed();
}

void PreviewToolbar::update(const PreviewFile& file, int index, int length) {
    // The controls depend on length only through length > 1, so a rebuild is needed only when
    // crossing between one file and a list; going from 3 to 5 just emits changed.
    const bool listChanged = (m_length > 1) != (length > 1);
    m_file = file;
    m_index = index;
    m_length = length;
    // Each load drops zoom and command support. Until the renderer calls setCommandSupport again,
    // canCommand is false and the command buttons are disabled.
    m_zoom.reset();
    m_supported = nullptr;
    // searchChanged fires only if there was search state to clear. The viewer's own clearSearch is
    // not called here.
    const bool hadSearch = !m_searchText.isEmpty() || m_searchCount != -1;
    m_searchText.clear();
    m_searchCount = -1;
    if (listChanged) rebuild();
    else emit changed();
    if (hadSearch) emit searchChanged();
}

void PreviewToolbar::setCommandSupport(std::function<bool(const QString&)> supported) {
    m_supported = std::move(supported);
    refreshCommandSupport();
}

void PreviewToolbar::refreshCommandSupport() {
    // With none of the three zoom commands supported, a reported zoom is dropped. changed is
    // emitted regardless so bindings reading revision re-evaluate isControlEnabled.
    if (!canCommand(QStringLiteral("zoom-in")) && !canCommand(QStringLiteral("zoom-out")) &&
        !canCommand(QStringLiteral("zoom-reset")))
        m_zoom.reset();
    emit changed();
}

void PreviewToolbar::destroy() {
    // Search is cleared through the viewer first. Afterwards isEnabled is false and canCommand
    // answers false.
    clearSearch();
    m_options.reset();
    m_controls.clear();
    m_supported = nullptr;
    m_zoom.reset();
    emit changed();
}

QVariantList PreviewToolbar::controlsVariant() const {
    QVariantList list;
    for (const ToolbarControl& c : m_controls) {
        // Indexed by int(kind), so this array must follow the order of ToolbarControl::Kind.
        static const char* const kinds[] = {"button", "queue", "search", "action"};
        list.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("kind"), QLatin1String(kinds[int(c.kind)])},
                                {QStringLiteral("label"), c.label},
                                {QStringLiteral("title"), c.title},
                                {QStringLiteral("icon"), c.icon},
                                {QStringLiteral("className"), c.className}});
    }
    return list;
}

bool PreviewToolbar::isControlEnabled(const QString& id) const {
    // Built-in ids are matched before any action lookup, so an action sharing a built-in id
    // follows the built-in rule.
    if (id == u"previous") return canPrevious();
    if (id == u"next") return canNext();
    if (isCommandId(id)) return canCommand(id);
    // A file is valid when its name is non-empty.
    if (id == u"download" || id == u"print" || id == u"fullscreen" || id == u"search") return m_file.isValid();
    for (const ToolbarControl& c : m_controls) {
        if (c.id == id && c.kind == ToolbarControl::Kind::Action) {
            const ToolbarAction& action = m_options->actions.at(c.actionIndex);
            // An action without a disabled callback is enabled.
            return !(action.disabled && action.disabled(*this));
        }
    }
    // Queue and unknown ids report enabled.
    return true;
}

bool PreviewToolbar::isControlHidden(const QString& id) const {
    for (const ToolbarControl& c : m_controls) {
        if (c.id == id && c.kind == ToolbarControl::Kind::Action) {
            const ToolbarAction& action = m_options->actions.at(c.actionIndex);
            // Only actions can be hidden, and only when their hidden callback answers true.
            return action.hidden && action.hidden(*this);
        }
    }
    return false;
}

void PreviewToolbar::trigger(const QString& id) {
    // A disabled control ignores the trigger.
    if (!isControlEnabled(id)) return;
    if (id == u"previous") return previous();
    if (id == u"next") return next();
    if (isCommandId(id)) {
        command(id);
        return;
    }
    if (id == u"download") return download();
    if (id == u"fullscreen") return fullscreen();
    if (id == u"print") return print();
    for (const ToolbarControl& c : m_controls) {
        if (c.id == id && c.kind == ToolbarControl::Kind::Action) {
            // Copied, so the callable stays alive even if onClick calls configure and replaces
            // m_options.
            const ToolbarAction action = m_options->actions.at(c.actionIndex);
            if (action.onClick) action.onClick(*this);
            return;
        }
    }
}

QString PreviewToolbar::queueText() const {
    // Shown 1-based: index 2 of 5 gives "3 / 5".
    return QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_length);
}

QString PreviewToolbar::zoomLabel() const { return ToolbarContext::zoomLabel(); }

QQuickItem* PreviewToolbar::viewport() const { return m_viewer->viewport(); }
void PreviewToolbar::previous() { m_viewer->previous(); }
void PreviewToolbar::next() { m_viewer->next(); }
bool PreviewToolbar::command(const QString& name) { return m_viewer->command(name); }
// False until a support function is set, and again after each update().
bool PreviewToolbar::canCommand(const QString& name) const { return m_supported && m_supported(name); }

void PreviewToolbar::setZoom(std::optional<double> factor) {
    // NaN, infinity, zero and negative factors all mean no zoom.
    if (factor && !(std::isfinite(*factor) && *factor > 0)) factor.reset();
    // A renderer without zoom commands shows no zoom (the reset control keeps "100%").
    if (factor && !canCommand(QStringLiteral("zoom-in")) && !canCommand(QStringLiteral("zoom-out")) &&
        !canCommand(QStringLiteral("zoom-reset")))
        factor.reset();
    // No signal when the value is unchanged.
    if (m_zoom == factor) return;
    m_zoom = factor;
    emit changed();
}

void PreviewToolbar::download() { m_viewer->download(); }
void PreviewToolbar::fullscreen() { m_viewer->fullscreen(); }
void PreviewToolbar::print() { m_viewer->print(); }

int PreviewToolbar::search(const QString& query) {
    m_searchText = query;
    // A blank or whitespace-only query keeps the count at -1, even though the viewer still
    // searches and its count is returned; any other query takes the viewer's count.
    m_searchCount = query.trimmed().isEmpty() ? -1 : 0;
    const int count = m_viewer->search(query);
    if (m_searchCount != -1) m_searchCount = count;
    emit searchChanged();
    return count;
}

void PreviewToolbar::clearSearch() {
    // searchChanged is emitted even when there was nothing to clear.
    m_viewer->clearSearch();
    m_searchText.clear();
    m_searchCount = -1;
    emit searchChanged();
}

}  // namespace lumova::preview
