/*
 * Loads one entry at a time from a list of preview entries into a viewport item, using the first
 * renderer whose match answers yes. The fallback renderer always comes last, and a file that looks
 * like text is handed to the text renderer. Every load, options change and destroy bumps a shared
 * generation counter. Renderer answers and hooks carry the generation they were made for and are
 * dropped once it is stale. QML property setters collect their values and trigger one queued
 * rebuild that calls setOptions. Save, print and search work on the single current RenderInstance
 * and report through signals.
 */
#include "FileViewer.h"

#include "FormatRules.h"

#include "FileSource.h"
#include "PrintJob.h"
#include "TextSearch.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickItemGrabResult>
#include <QSaveFile>
#include <QUrl>
#include <cmath>

namespace lumova::preview {

namespace {

// One notifier shared by every FileViewer in the process, created on first use and replaced by
// setSaveNotifier; it stays empty until set.
SaveNotifier& saveNotifier() {
    static SaveNotifier notifier;
    return notifier;
}

// Accepts plain texts, URLs and records with file, fileName and mimeType; strings and URLs are
// tested first so they are always taken as text, and any item whose text is empty is skipped
// rather than kept as an empty entry.
QList<PreviewEntry> entriesFromVariant(const QVariantList& list) {
    QList<PreviewEntry> entries;
    for (const QVariant& value : list) {
        if (value.canConvert<QVariantMap>() && value.typeId() != QMetaType::QString &&
            value.typeId() != QMetaType::QUrl) {
            const QVariantMap map = value.toMap();
            const QVariant file = map.value(QStringLiteral("file"));
            const QString text = file.typeId() == QMetaType::QUrl ? file.toUrl().toString() : file.toString();
            if (text.isEmpty()) continue;
            entries.append({PreviewSource::fromUserText(text), map.value(QStringLiteral("fileName")).toString(),
                            map.value(QStringLiteral("mimeType")).toString()});
        } else {
            const QString text = value.typeId() == QMetaType::QUrl ? value.toUrl().toString() : value.toString();
            if (!text.isEmpty()) entries.append({PreviewSource::fromUserText(text), {}, {}});
        }
    }
    return entries;
}

QStringList stringList(const QVariant& value) {
    QStringList list;
    for (const QVariant& v : value.toList()) list.append(v.toString());
    return list;
}

QHash<QString, QString> stringHash(const QVariant& value) {
    QHash<QString, QString> hash;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) hash.insert(it.key(), it.value().toString());
    return hash;
}

// Null, undefined or false give no toolbar and true turns on every built-in control; in a record,
// zoom, rotate and print default to off while download, fullscreen and search default to on.
std::optional<ToolbarOptions> toolbarFromVariant(const QVariant& value, PreviewToolbar* toolbar) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) {
        if (!value.toBool()) return std::nullopt;
        return ToolbarOptions::all();
    }
    const QVariantMap map = value.toMap();
    ToolbarOptions o;
    o.zoom = map.value(QStringLiteral("zoom")).toBool();
    o.rotate = map.value(QStringLiteral("rotate")).toBool();
    o.print = map.value(QStringLiteral("print")).toBool();
    o.download = map.value(QStringLiteral("download"), true).toBool();
    o.fullscreen = map.value(QStringLiteral("fullscreen"), true).toBool();
    o.search = map.value(QStringLiteral("search"), true).toBool();
    // Order is only replaced when the key is present, so an absent key keeps the default order of
    // ToolbarOptions.
    if (map.contains(QStringLiteral("order"))) o.order = stringList(map.value(QStringLiteral("order")));
    o.labels = stringHash(map.value(QStringLiteral("labels")));
    o.titles = stringHash(map.value(QStringLiteral("titles")));
    o.icons = stringHash(map.value(QStringLiteral("icons")));
    o.render = qvariant_cast<QQmlComponent*>(map.value(QStringLiteral("render")));
    for (const QVariant& a : map.value(QStringLiteral("actions")).toList()) {
        const QVariantMap am = a.toMap();
        ToolbarAction action;
        action.id = am.value(QStringLiteral("id")).toString();
        action.label = am.value(QStringLiteral("label")).toString();
        action.title = am.value(QStringLiteral("title")).toString();
        action.className = am.value(QStringLiteral("className")).toString();
        action.icon = am.value(QStringLiteral("icon")).toString();
        action.order = am.value(QStringLiteral("order")).toDouble();
        const bool disabled = am.value(QStringLiteral("disabled")).toBool();
        const bool hidden = am.value(QStringLiteral("hidden")).toBool();
        // The disabled and hidden flags are fixed at rebuild time, so each becomes a predicate
        // that always answers true and ignores the context.
        if (disabled) action.disabled = [](const ToolbarContext&) { return true; };
        if (hidden) action.hidden = [](const ToolbarContext&) { return true; };
        const QString id = action.id;
        // The click handler holds a guarded pointer, so a click that arrives after the toolbar is
        // deleted emits nothing.
        QPointer<PreviewToolbar> guard(toolbar);
        action.onClick = [guard, id](ToolbarContext&) {
            if (guard) emit guard->actionTriggered(id);
        };
        o.actions.append(action);
    }
    return o;
}

}  // namespace

FileViewer::FileViewer(QObject* parent)
    : QObject(parent), m_toolbar(new PreviewToolbar(this)),
      m_generation(std::make_shared<std::atomic<quint64>>(0)) {
    // Resolves settings from default options with no system dark preference, so palette and
    // messages are usable before any setOptions call.
    m_settings = ViewerSettings::resolve(m_options, false);
    // Every save result goes through the process-wide notifier, if one is set, as a ready-made
    // notice text.
    connect(this, &FileViewer::saveFinished, this, [](bool ok, const QString& pathOrError) {
        if (saveNotifier()) saveNotifier()(ok, saveNoticeText(ok, pathOrError));
    });
}

FileViewer::~FileViewer() {
    // Bumping the counter makes the isCurrent hooks of renderers still running see a stale
    // generation, because they hold the shared counter rather than this object.
    m_generation->fetch_add(1);
    m_current.reset();
}

// For example index 5 with length 3 gives 2, index -1 gives 0, and any index with length 0 gives
// 0.
int FileViewer::clampIndex(int index, int length) {
    if (length <= 0) return 0;
    return std::clamp(index, 0, length - 1);
}

RendererList FileViewer::renderers() const { return m_renderers; }

// Clears the destroyed flag, so calling this after destroy() brings the viewer back to life with
// the new options.
QString FileViewer::setOptions(FileViewerOptions options) {
    m_generation->fetch_add(1);
    destroyCurrent();
    m_destroyed = false;
    m_options = std::move(options);
    m_renderers = m_options.plugins;
    // The fallback is appended after the plugins, so askRenderer always ends on it and startRender
    // can recognise it as the last element.
    m_renderers.append(makeFallbackRenderer());
    m_entries = m_options.entries();
    applySettings();
    m_toolbar->configure(m_options.toolbar);
    // The application event filter is installed once and stays until destroy(), so palette changes
    // can be followed for the automatic theme.
    if (!m_watchingPalette && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watchingPalette = true;
    }
    emit optionsChanged();
    // With no entries the current file and index are reset and the error is both shown in the
    // status line and returned.
    if (m_entries.isEmpty()) {
        const QString message = QStringLiteral("File viewer requires either file or files.");
        m_file = {};
        m_index = 0;
        emit currentChanged();
        setStatus(false, message, true);
        return message;
    }
    load(clampIndex(m_options.initialIndex, int(m_entries.size())));
    return {};
}

// The system preference only matters for the automatic theme; themeChanged is emitted only when
// darkness or the palette actually changed.
void FileViewer::applySettings() {
    const bool wasDark = m_settings.dark;
    const Palette before = m_settings.palette;
    m_settings = ViewerSettings::resolve(m_options, m_options.theme == Theme::Auto && systemPrefersDark());
    if (wasDark != m_settings.dark || !(before == m_settings.palette)) emit themeChanged();
}

// Only a palette change under the automatic theme is handled, and a reload follows only when
// darkness flipped, so renderers draw again with the new colors; the event is never consumed.
bool FileViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && !m_destroyed &&
        m_options.theme == Theme::Auto) {
        const bool wasDark = m_settings.dark;
        applySettings();
        if (wasDark != m_settings.dark && !m_entries.isEmpty()) reload();
    }
    return QObject::eventFilter(watched, event);
}

bool FileViewer::isCurrentGeneration(quint64 generation) const {
    return !m_destroyed && m_generation->load() == generation;
}

// Fractional sizes are floored and negative ones become 0, so 799.6 by 600.2 gives 799 by 600;
// without a viewport the size is 0 by 0.
QSize FileViewer::viewportSize() const {
    if (!m_viewport) return {0, 0};
    return QSize(qMax(0, int(std::floor(m_viewport->width()))), qMax(0, int(std::floor(m_viewport->height()))));
}

void FileViewer::setStatus(bool loading, const QString& text, bool error) {
    // Unchanged values emit nothing, so the repeated loading or clearing calls from renderers do
    // not flood QML with stateChanged.
    if (m_loading == loading && m_statusText == text && m_statusIsError == error) return;
    m_loading = loading;
    m_statusText = text;
    m_statusIsError = error;
    emit stateChanged();
}

// The instance is moved out and disconnected before it is deleted, so m_current is already null
// and its signals cannot reach this viewer while it is torn down.
void FileViewer::destroyCurrent() {
    if (!m_current) return;
    std::unique_ptr<RenderInstance> old = std::move(m_current);
    disconnect(old.get(), nullptr, this, nullptr);
    old.reset();
}

void FileViewer::load(int index) {
    if (m_destroyed || m_entries.isEmpty()) return;
    // The new generation is taken before anything else, so every match answer or render hook still
    // pending from an earlier load is ignored from here on.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    m_index = clampIndex(index, int(m_entries.size()));
    m_file = PreviewFile::fromEntry(m_entries.at(m_index));
    destroyCurrent();
    m_rendererName.clear();
    setStatus(true, m_settings.messages.text(QStringLiteral("loading")), false);
    m_toolbar->update(m_file, m_index, int(m_entries.size()));
    emit currentChanged();
    askRenderer(generation, 0);
}

// Walks m_renderers from position onward, one asynchronous match per step, until one answers yes
// or the list ends.
void FileViewer::askRenderer(quint64 generation, int position) {
    if (!isCurrentGeneration(generation) || position >= m_renderers.size()) return;
    std::shared_ptr<PreviewRenderer> renderer = m_renderers.at(position);
    // Only reached at the fallback's position, so every other renderer has already declined the
    // file.
    if (position == m_renderers.size() - 1 && sniffText(m_file)) {
        // No rule took the file, but its first bytes are text (a script with a shebang, a
        // license file, a .desktop entry): the text renderer shows it when it is in the list.
        for (const auto& candidate : std::as_const(m_renderers))
            if (candidate->name() == u"text") {
                startRender(generation, candidate);
                return;
            }
    }
    // A renderer may call the match callback more than once; this flag keeps only its first
    // answer.
    auto answered = std::make_shared<bool>(false);
    QPointer<FileViewer> guard(this);
    renderer->match(m_file, this, [guard, generation, position, renderer, answered](bool yes) {
        if (*answered) return;
        *answered = true;
        if (!guard || !guard->isCurrentGeneration(generation)) return;
        if (yes)
            guard->startRender(generation, renderer);
        else
            guard->askRenderer(generation, position + 1);
    });
}

void FileViewer::startRender(quint64 generation, const std::shared_ptr<PreviewRenderer>& renderer) {
    m_rendererName = renderer->name();
    emit stateChanged();
    // The fallback is found by identity with the last list element, which setOptions always puts
    // there.
    const bool isFallback = renderer == m_renderers.constLast();
    if (isFallback) {
        const PreviewFile file = m_file;
        if (m_options.onUnsupported) m_options.onUnsupported(file);
        emit unsupported(file);
        // onUnsupported or a slot on unsupported may itself load another entry, which bumps the
        // generation; rendering then stops here.
        if (!isCurrentGeneration(generation)) return;
    }
    QPointer<FileViewer> guard(this);
    RenderRequest::Hooks hooks;
    // This hook checks only the shared counter, so it still answers false after the viewer is gone
    // instead of touching a deleted object.
    hooks.isCurrent = [counter = m_generation, generation] { return counter->load() == generation; };
    hooks.finished = [guard, generation](std::unique_ptr<RenderInstance> instance) {
        if (guard) guard->adopt(generation, std::move(instance));
    };
    hooks.failed = [guard, generation](const QString& message) {
        if (guard) guard->renderFailed(generation, message);
    };
    hooks.setLoading = [guard, generation](bool loading) {
        if (guard && guard->isCurrentGeneration(generation))
            guard->setStatus(loading, loading ? guard->m_settings.messages.text(QStringLiteral("loading")) : QString(),
                             false);
    };
    hooks.setError = [guard, generation](const QString& message) {
        if (guard && guard->isCurrentGeneration(generation)) guard->setStatus(false, message, true);
    };
    RenderRequest request(m_file, viewportSize(), m_settings, m_viewport, std::move(hooks));
    // A renderer that throws is turned into the same failure path as one that reports an error
    // through the request.
    try {
        renderer->render(request);
    } catch (const std::exception& e) {
        request.fail(QString::fromUtf8(e.what()));
    }
}

void FileViewer::adopt(quint64 generation, std::unique_ptr<RenderInstance> instance) {
    // A null instance counts as a renderer failure, so its error message is shown and onError and
    // failed both run.
    if (!instance) return renderFailed(generation, QStringLiteral("The renderer returned nothing."));
    if (!isCurrentGeneration(generation)) return;   // the request already dropped stale answers
    destroyCurrent();
    m_current = std::move(instance);
    RenderInstance* current = m_current.get();
    connect(current, &RenderInstance::zoomChanged, this, [this](double factor) {
        // A factor that is NaN, infinite, zero or negative clears the zoom shown by the toolbar
        // instead of showing a value.
        if (std::isfinite(factor) && factor > 0)
            m_toolbar->setZoom(factor);
        else
            m_toolbar->setZoom(std::nullopt);
    });
    connect(current, &RenderInstance::commandSupportChanged, m_toolbar, &PreviewToolbar::refreshCommandSupport);
    connect(current, &RenderInstance::downloadRequested, this, &FileViewer::download);
    // When the document's text changes, a query that is not just blank is searched again so the
    // highlights match the new text.
    connect(current, &RenderInstance::searchableTextChanged, this, [this] {
        if (!m_toolbar->searchText().trimmed().isEmpty()) m_toolbar->search(m_toolbar->searchText());
    });
    if (QQuickItem* item = current->item()) {
        if (m_viewport) item->setParentItem(m_viewport);
        layoutItem();
        item->setVisible(true);
    }
    setStatus(false, {}, false);
    m_toolbar->setCommandSupport([this](const QString& name) { return canCommand(name); });
    const PreviewFile file = m_file;
    if (m_options.onLoad) m_options.onLoad(file);
    emit loaded(file);
    // onLoad or a slot on loaded may already have loaded another entry, so the resize only goes to
    // the instance adopted here while it is still current.
    if (m_current.get() == current) current->resize(viewportSize());
}

void FileViewer::renderFailed(quint64 generation, const QString& message) {
    if (!isCurrentGeneration(generation)) return;
    destroyCurrent();
    setStatus(false, message, true);
    const PreviewFile file = m_file;
    if (m_options.onError) m_options.onError(message, file);
    emit failed(message, file);
}

// The current item always fills the whole viewport from its top-left corner.
void FileViewer::layoutItem() {
    if (!m_current || !m_current->item()) return;
    QQuickItem* item = m_current->item();
    item->setPosition(QPointF(0, 0));
    item->setSize(QSizeF(viewportSize()));
}

void FileViewer::reload() {
    if (m_destroyed) return;
    load(m_index);
}

void FileViewer::reloadWith(const PreviewSource& source) {
    if (m_destroyed || m_entries.isEmpty()) return;
    PreviewEntry& entry = m_entries[m_index];
    // A local file drops the stored name and type, while any other source keeps the entry's name
    // and type, or else the options' ones.
    if (source.kind == PreviewSource::Kind::LocalFile) {
        entry = PreviewEntry{source, {}, {}};
    } else {
        const QString name = !entry.fileName.isEmpty() ? entry.fileName : m_options.fileName;
        const QString type = !entry.mimeType.isEmpty() ? entry.mimeType : m_options.mimeType;
        entry = PreviewEntry{source, name, type};
    }
    load(m_index);
}

// Both steps clamp, so next on the last entry, or previous on the first, reloads that same entry.
void FileViewer::next() { goTo(m_index + 1); }
void FileViewer::previous() { goTo(m_index - 1); }

void FileViewer::goTo(int index) {
    if (m_destroyed || m_entries.isEmpty()) return;
    load(clampIndex(index, int(m_entries.size())));
}

void FileViewer::resize() {
    layoutItem();
    if (m_current) m_current->resize(viewportSize());
}

// Calling it twice does nothing the second time; the bumped generation drops every pending answer,
// and the filter is removed.
void FileViewer::destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_generation->fetch_add(1);
    destroyCurrent();
    m_toolbar->destroy();
    if (m_watchingPalette && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_watchingPalette = false;
    }
    setStatus(false, {}, false);
}

bool FileViewer::canCommand(const QString& name) const {
    return m_current && m_current->canCommand(name);
}

bool FileViewer::command(const QString& name) {
    if (!canCommand(name)) return false;
    return m_current->command(name);
}

// Old highlights are cleared before the new search; the first match is brought into view, and the
// count, 0 without searchable text, is both emitted and returned.
int FileViewer::search(const QString& query) {
    SearchableText* text = m_current ? m_current->searchableText() : nullptr;
    int count = 0;
    if (text) {
        text->setSearchMatches({});
        const QList<TextMatch> matches = findTextMatches(*text, query);
        if (!matches.isEmpty()) {
            text->setSearchMatches(matches);
            text->revealSearchMatch(matches.first());
        }
        count = int(matches.size());
    }
    emit searchFinished(count);
    return count;
}

void FileViewer::clearSearch() {
    if (SearchableText* text = m_current ? m_current->searchableText() : nullptr) text->setSearchMatches({});
}

void FileViewer::download() {
    if (m_destroyed || !m_file.isValid()) return;
    emit downloadRequested(m_file);
}

void FileViewer::fullscreen() {
    if (!m_destroyed) emit fullscreenRequested();
}

void FileViewer::saveCurrentFile(const QUrl& target) {
    // A URL that is not a file URL is used as its whole text for the path.
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    if (path.isEmpty() || !m_file.isValid()) return emit saveFinished(false, QStringLiteral("No target."));
    const PreviewFile file = m_file;
    if (file.sourceKind() == PreviewSource::Kind::LocalFile) {
        // Saving a local file onto itself reports success at once without copying anything.
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(file.localPath()).absoluteFilePath())
            return emit saveFinished(true, path);
        // Copy next to the target first, then replace: a failed copy leaves the target untouched.
        const QString partial = path + QStringLiteral(".part");
        // A leftover partial file from an earlier attempt is removed first so the copy can create
        // it again.
        QFile::remove(partial);
        if (!QFile::copy(file.localPath(), partial)) return emit saveFinished(false, QStringLiteral("Copy failed."));
        QFile::remove(path);
        const bool ok = QFile::rename(partial, path);
        return emit saveFinished(ok, ok ? path : QStringLiteral("Copy failed."));
    }
    QPointer<FileViewer> guard(this);
    // Any other source is read asynchronously; the guard drops the result if the viewer is gone
    // before the bytes arrive.
    readFileBytes(file, this, [guard, path](BytesResult result) {
        if (!guard) return;
        if (!result.ok()) return emit guard->saveFinished(false, result.error);
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and only replaces the target on commit, so a short
        // write or a failed open leaves the target as it was.
        const bool ok = out.open(QIODevice::WriteOnly) && out.write(result.bytes) == result.bytes.size() && out.commit();
        emit guard->saveFinished(ok, ok ? path : out.errorString());
    });
}

void FileViewer::chooseTargetAndSave() {
    if (!m_file.isValid()) return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "[Preview] saving needs a widget application";
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The file's own name, reduced to a base name: a name from a URL never picks the folder.
    QString base = m_file.name().section(u'/', -1).section(u'\\', -1);
    if (base.isEmpty() || base == u"." || base == u"..") base = QStringLiteral("download");
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), QDir(folder).filePath(base));
    if (!path.isEmpty()) saveCurrentFile(QUrl::fromLocalFile(path));
}

int FileViewer::printTo(QPrinter& printer) {
    Printable* printable = m_current ? m_current->printable() : nullptr;
    if (!printable) return 0;
    return printPrintable(*printable, printer);
}

bool FileViewer::print() {
    if (!m_current) return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "[Preview] printing needs a widget application";
        return false;
    }
    // The printer is shared because the grab callback below can run after this method has
    // returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(m_file.name());
    QPrintDialog dialog(printer.get());
    dialog.setWindowTitle(QStringLiteral("Print preview"));
    if (dialog.exec() != QDialog::Accepted) return false;
    // The current instance is checked again because the dialog runs its own event loop, during
    // which the file may have changed or been destroyed.
    if (m_current && m_current->printable()) return printPrintable(*m_current->printable(), *printer) > 0;
    // Nothing printable: print what the viewport shows.
    QQuickItem* item = m_current ? m_current->item() : nullptr;
    if (!item || !item->window()) return false;
    auto grab = item->grabToImage();
    if (!grab) return false;
    // Here true only means a grab was started; printing happens later, when the grabbed image is
    // ready.
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [grab, printer] {
        ImagePrintable image(grab->image());
        printPrintable(image, *printer);
    });
    return true;
}

// --- QML options ------------------------------------------------------------------------------

void FileViewer::setViewport(QQuickItem* viewport) {
    // The old viewport's connections are dropped first, so only the current viewport's size
    // changes reach resize().
    if (m_viewport == viewport) return;
    if (m_viewport) disconnect(m_viewport, nullptr, this, nullptr);
    m_viewport = viewport;
    if (m_viewport) {
        connect(m_viewport, &QQuickItem::widthChanged, this, &FileViewer::resize);
        connect(m_viewport, &QQuickItem::heightChanged, this, &FileViewer::resize);
    }
    if (m_current && m_current->item() && m_viewport) m_current->item()->setParentItem(m_viewport);
    emit viewportChanged();
    // Once any QML setter has run, a new viewport triggers a full rebuild so the renderer starts
    // again in the new scene.
    if (m_qmlDriven) scheduleQmlRebuild();
}

// Every QML setter in the same event loop turn leads to one queued rebuild, so setting several
// properties loads the file only once.
void FileViewer::scheduleQmlRebuild() {
    m_qmlDriven = true;
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &FileViewer::rebuildFromQml, Qt::QueuedConnection);
}

// Starts from the current options, so values set from C++ or by earlier setters stay, while files,
// plugins and toolbar are rebuilt from their QML values.
void FileViewer::rebuildFromQml() {
    m_rebuildPending = false;
    FileViewerOptions options = m_options;
    options.files = entriesFromVariant(m_qmlFiles);
    options.file.reset();
    // Without an explicit plugins list every renderer registered in the global registry is
    // created.
    options.plugins = m_qmlPluginsSet ? RendererRegistry::global().create(m_qmlPlugins)
                                      : RendererRegistry::global().createAll();
    options.toolbar = toolbarFromVariant(m_qmlToolbar, m_toolbar);
    QPointer<FileViewer> guard(this);
    setOptions(std::move(options));
}

void FileViewer::setFiles(const QVariantList& files) {
    m_qmlFiles = files;
    scheduleQmlRebuild();
}

void FileViewer::setInitialIndex(int index) {
    m_options.initialIndex = index;
    scheduleQmlRebuild();
}

void FileViewer::setPlugins(const QStringList& names) {
    m_qmlPlugins = names;
    m_qmlPluginsSet = true;
    scheduleQmlRebuild();
}

void FileViewer::setToolbarOption(const QVariant& toolbar) {
    m_qmlToolbar = toolbar;
    scheduleQmlRebuild();
}

void FileViewer::setFit(const QString& fit) {
    m_options.fit = fitFromText(fit);
    scheduleQmlRebuild();
}

void FileViewer::setFallback(const QString& mode) {
    m_options.fallback = fallbackModeFromText(mode);
    scheduleQmlRebuild();
}

void FileViewer::setZoom(double zoom) {
    m_options.zoom = zoom;
    scheduleQmlRebuild();
}

void FileViewer::setTheme(const QString& theme) {
    m_options.theme = themeFromText(theme);
    scheduleQmlRebuild();
}

void FileViewer::setLocale(const QString& locale) {
    m_options.locale = locale;
    scheduleQmlRebuild();
}

QVariantMap FileViewer::messages() const {
    QVariantMap map;
    // Copies the message overrides one by one because the options store them as a string hash.
    for (auto it = m_options.messages.cbegin(); it != m_options.messages.cend(); ++it) map.insert(it.key(), it.value());
    return map;
}

void FileViewer::setMessages(const QVariantMap& messages) {
    m_options.messages = stringHash(messages);
    scheduleQmlRebuild();
}

QString saveNoticeText(bool ok, const QString& pathOrError) {
    // The failure notice carries the error text unchanged.
    if (!ok) return QStringLiteral("下载失败：") + pathOrError;
    // Without a separator the cut is -1 and the whole text is kept; a path ending in "/docs/a.pdf"
    // gives "a.pdf".
    const qsizetype cut = qMax(pathOrError.lastIndexOf(u'/'), pathOrError.lastIndexOf(u'\\'));
    return QStringLiteral("已保存：") + pathOrError.mid(cut + 1);
}

// Replaces the process-wide notifier used by every viewer; an empty function turns the notices
// off.
void setSaveNotifier(SaveNotifier notifier) { saveNotifier() = std::move(notifier); }

}  // namespace lumova::preview
