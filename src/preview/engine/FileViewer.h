#pragma once

#include "preview/engine/FileViewerOptions.h"
#include "preview/engine/Palette.h"
#include "preview/engine/PreviewFile.h"
#include "preview/engine/PreviewToolbar.h"
#include "preview/engine/Renderer.h"

#include <functional>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>
#include <atomic>
#include <memory>

class QPrinter;

namespace lumova::preview {

// The preview engine: shows one file, or one at a time out of a list, in a viewport item. Picks
// the renderer (first of the ordered list whose match answers true; the fallback last), keeps
// exactly one current RenderInstance, and drives the toolbar, the search and printing.
//
// C++: set options with setOptions() (re-creates the engine state like a new engine).
// QML: FileViewerElement wraps it; the properties below map onto FileViewerOptions.
class FileViewer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Where renderers draw; set by FileViewerElement. Without one (tools, tests) renderers run
    // without a scene.
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    // QML options. files: texts (paths or URLs) or records {file, fileName, mimeType}.
    Q_PROPERTY(QVariantList files READ files WRITE setFiles NOTIFY optionsChanged)
    Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY optionsChanged)
    // Renderer names from RendererRegistry, in order; unset: every registered renderer by priority.
    Q_PROPERTY(QStringList plugins READ plugins WRITE setPlugins NOTIFY optionsChanged)
    // false/undefined: no toolbar; true: every built-in control; a record: see ToolbarOptions.
    Q_PROPERTY(QVariant toolbar READ toolbarOption WRITE setToolbarOption NOTIFY optionsChanged)
    Q_PROPERTY(QString fit READ fit WRITE setFit NOTIFY optionsChanged)
    Q_PROPERTY(QString fallback READ fallback WRITE setFallback NOTIFY optionsChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY optionsChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY optionsChanged)
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY optionsChanged)
    Q_PROPERTY(QVariantMap messages READ messages WRITE setMessages NOTIFY optionsChanged)

    // State.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(int count READ count NOTIFY currentChanged)
    Q_PROPERTY(lumova::preview::PreviewFile currentFile READ currentFile NOTIFY currentChanged)
    Q_PROPERTY(QString rendererName READ rendererName NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The status line: the loading text or an error; "" when hidden.
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY stateChanged)
    Q_PROPERTY(lumova::preview::Palette palette READ palette NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY optionsChanged)
    Q_PROPERTY(lumova::preview::PreviewToolbar* toolbarModel READ toolbarModel CONSTANT)

public:
    explicit FileViewer(QObject* parent = nullptr);
    ~FileViewer() override;

    // Replaces every option and starts showing the initial entry (like destroying and creating
    // the engine again). Fails with "File viewer requires either file or files." when there is
    // no source; the message is returned and shown in the status line.
    QString setOptions(FileViewerOptions options);
    const FileViewerOptions& options() const { return m_options; }
    const ViewerSettings& settings() const { return m_settings; }
    RendererList renderers() const;   // the effective list, fallback last

    // Operations.
    Q_INVOKABLE void reload();
    void reloadWith(const PreviewSource& source);   // replaces the current entry first
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void goTo(int index);
    int getCurrentIndex() const { return m_index; }
    Q_INVOKABLE void resize();
    Q_INVOKABLE void destroy();
    bool isDestroyed() const { return m_destroyed; }

    // Toolbar operations (also reachable through the toolbar and ToolbarContext).
    Q_INVOKABLE bool command(const QString& name);
    Q_INVOKABLE bool canCommand(const QString& name) const;
    Q_INVOKABLE int search(const QString& query);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void download();
    Q_INVOKABLE void fullscreen();
    // Prints the current file: asks for a printer with the system dialog (when a widget
    // application runs) and prints. Returns false when nothing was printed.
    Q_INVOKABLE bool print();
    // Prints without a dialog onto a configured printer (PDF output in tests). Returns the number
    // of sheets printed; 0 when there is nothing to print.
    int printTo(QPrinter& printer);
    // Saves the current file (its whole content) to a local path or file: URL. The result comes
    // with saveFinished.
    Q_INVOKABLE void saveCurrentFile(const QUrl& target);
    // Asks for a target with the system's save dialog (widget applications), then saves.
    Q_INVOKABLE void chooseTargetAndSave();

    RenderInstance* currentInstance() const { return m_current.get(); }
    PreviewToolbar* toolbarModel() const { return m_toolbar; }

    QQuickItem* viewport() const { return m_viewport; }
    void setViewport(QQuickItem* viewport);
    QVariantList files() const { return m_qmlFiles; }
    void setFiles(const QVariantList& files);
    int initialIndex() const { return m_options.initialIndex; }
    void setInitialIndex(int index);
    QStringList plugins() const { return m_qmlPlugins; }
    void setPlugins(const QStringList& names);
    QVariant toolbarOption() const { return m_qmlToolbar; }
    void setToolbarOption(const QVariant& toolbar);
    QString fit() const { return fitText(m_options.fit); }
    void setFit(const QString& fit);
    QString fallback() const { return fallbackModeText(m_options.fallback); }
    void setFallback(const QString& mode);
    double zoom() const { return m_options.zoom; }
    void setZoom(double zoom);
    QString theme() const { return themeText(m_options.theme); }
    void setTheme(const QString& theme);
    QString locale() const { return m_options.locale; }
    void setLocale(const QString& locale);
    QVariantMap messages() const;
    void setMessages(const QVariantMap& messages);

    int currentIndex() const { return m_index; }
    int count() const { return int(m_entries.size()); }
    PreviewFile currentFile() const { return m_file; }
    QString rendererName() const { return m_rendererName; }
    bool isLoading() const { return m_loading; }
    QString statusText() const { return m_statusText; }
    bool statusIsError() const { return m_statusIsError; }
    Palette palette() const { return m_settings.palette; }
    bool isDark() const { return m_settings.dark; }
    QVariantMap texts() const { return m_settings.messages.toVariantMap(); }

    // Limits an index to 0 … length − 1 (0 for an empty list).
    static int clampIndex(int index, int length);

signals:
    void viewportChanged();
    void optionsChanged();
    void currentChanged();
    void stateChanged();
    void themeChanged();
    void loaded(const lumova::preview::PreviewFile& file);
    void failed(const QString& error, const lumova::preview::PreviewFile& file);
    void unsupported(const lumova::preview::PreviewFile& file);
    // Asked to save the current file: FileViewerElement asks where and calls saveCurrentFile.
    void downloadRequested(const lumova::preview::PreviewFile& file);
    void saveFinished(bool ok, const QString& pathOrError);
    void fullscreenRequested();
    void searchFinished(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleQmlRebuild();
    void rebuildFromQml();
    void load(int index);
    void askRenderer(quint64 generation, int position);
    void startRender(quint64 generation, const std::shared_ptr<PreviewRenderer>& renderer);
    void adopt(quint64 generation, std::unique_ptr<RenderInstance> instance);
    void renderFailed(quint64 generation, const QString& message);
    void destroyCurrent();
    void setStatus(bool loading, const QString& text, bool error);
    bool isCurrentGeneration(quint64 generation) const;
    QSize viewportSize() const;
    void applySettings();
    void layoutItem();

    FileViewerOptions m_options;
    ViewerSettings m_settings;
    RendererList m_renderers;
    QList<PreviewEntry> m_entries;
    int m_index = 0;
    PreviewFile m_file;
    QString m_rendererName;
    std::unique_ptr<RenderInstance> m_current;
    QPointer<QQuickItem> m_viewport;
    PreviewToolbar* m_toolbar;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    bool m_destroyed = false;
    bool m_loading = false;
    QString m_statusText;
    bool m_statusIsError = false;
    bool m_watchingPalette = false;

    // QML-side option values and the pending rebuild.
    QVariantList m_qmlFiles;
    QStringList m_qmlPlugins;
    bool m_qmlPluginsSet = false;
    QVariant m_qmlToolbar;
    bool m_rebuildPending = false;
    bool m_qmlDriven = false;
};

// The notice after a save: "已保存：{name}" ({name} the path's last component, split at / or \)
// or "下载失败：{message}".
QString saveNoticeText(bool ok, const QString& pathOrError);
// Receives every FileViewer's save notice (the application shows it as a toast); none by default.
using SaveNotifier = std::function<void(bool ok, const QString& text)>;
void setSaveNotifier(SaveNotifier notifier);

}  // namespace lumova::preview
