#pragma once

#include "preview/engine/FileViewerOptions.h"
#include "preview/engine/PreviewFile.h"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <optional>

class QQuickItem;

namespace lumova::preview {

class FileViewer;

// What caller-defined actions and caller-drawn toolbars see and may do.
class ToolbarContext {
public:
    virtual ~ToolbarContext() = default;

    virtual PreviewFile file() const = 0;
    virtual int index() const = 0;
    virtual int length() const = 0;
    virtual QQuickItem* viewport() const = 0;
    bool canPrevious() const { return index() > 0; }
    bool canNext() const { return index() < length() - 1; }
    // The zoom the renderer last reported, if any, and its label ("125%").
    virtual std::optional<double> zoom() const = 0;
    QString zoomLabel() const;

    virtual void previous() = 0;
    virtual void next() = 0;
    virtual bool command(const QString& name) = 0;
    virtual bool canCommand(const QString& name) const = 0;
    virtual void refreshCommandSupport() = 0;
    virtual void setZoom(std::optional<double> factor) = 0;
    virtual void download() = 0;
    virtual void fullscreen() = 0;
    virtual void print() = 0;
    virtual int search(const QString& query) = 0;   // answers the match count
    virtual void clearSearch() = 0;
};

// A zoom factor as a percentage label: factor × 100 to the nearest whole number, then "%".
QString zoomPercentText(double factor);

// One control of the toolbar as drawn.
struct ToolbarControl {
    enum class Kind { Button, Queue, Search, Action };
    QString id;
    Kind kind = Kind::Button;
    QString label;
    QString title;   // also the accessible name
    QString icon;    // cleaned SVG markup or an image URL; "" for none
    QString className;
    int actionIndex = -1;   // Action: index into ToolbarOptions::actions
};

// The ids of the built-in controls, in their default order.
QStringList builtInToolbarIds();
bool isBuiltInToolbarId(const QString& id);
// Which controls appear, in which order, for a list of `length` files.
QList<ToolbarControl> toolbarControls(const ToolbarOptions& options, int length);

// Cleans an SVG icon: only the drawing elements and presentation attributes survive; event
// handlers, namespaced attributes and script URLs are dropped. Returns "" for markup that is not
// well-formed XML.
QString sanitizeIconMarkup(const QString& markup);

// The engine's toolbar: its state for QML (PreviewToolbarBar.qml draws it) and the ToolbarContext.
class PreviewToolbar : public QObject, public ToolbarContext {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by FileViewer")
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool customDrawn READ isCustomDrawn NOTIFY changed)
    Q_PROPERTY(QVariantList controls READ controlsVariant NOTIFY changed)
    Q_PROPERTY(QString queueText READ queueText NOTIFY changed)
    Q_PROPERTY(QString zoomLabel READ zoomLabel NOTIFY changed)
    Q_PROPERTY(bool hasZoom READ hasZoom NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(int searchCount READ searchCount NOTIFY searchChanged)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int length READ length NOTIFY changed)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
    Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
    Q_PROPERTY(lumova::preview::PreviewFile file READ file NOTIFY changed)
    // Bumped on every change: QML bindings that call isControlEnabled() read it to re-evaluate.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QQmlComponent* renderComponent READ renderComponent NOTIFY changed)
public:
    explicit PreviewToolbar(FileViewer* viewer);

    void configure(std::optional<ToolbarOptions> options);
    const std::optional<ToolbarOptions>& options() const { return m_options; }
    bool isEnabled() const { return m_options.has_value(); }
    bool isCustomDrawn() const { return m_options && m_options->render; }

    // Engine operations.
    void update(const PreviewFile& file, int index, int length);   // start of every load
    void setCommandSupport(std::function<bool(const QString&)> supported);
    void destroy();

    int revision() const { return m_revision; }
    QQmlComponent* renderComponent() const { return m_options ? m_options->render : nullptr; }
    QList<ToolbarControl> controls() const { return m_controls; }
    QVariantList controlsVariant() const;
    // Enabled state of a control now (command buttons follow the instance's support).
    Q_INVOKABLE bool isControlEnabled(const QString& id) const;
    Q_INVOKABLE bool isControlHidden(const QString& id) const;
    Q_INVOKABLE void trigger(const QString& id);
    QString queueText() const;
    bool hasZoom() const { return m_zoom.has_value(); }
    QString searchText() const { return m_searchText; }
    int searchCount() const { return m_searchCount; }   // -1 while the box is empty

    // ToolbarContext
    PreviewFile file() const override { return m_file; }
    int index() const override { return m_index; }
    int length() const override { return m_length; }
    QQuickItem* viewport() const override;
    std::optional<double> zoom() const override { return m_zoom; }
    QString zoomLabel() const;   // "100%" while no zoom is reported
    Q_INVOKABLE void previous() override;
    Q_INVOKABLE void next() override;
    Q_INVOKABLE bool command(const QString& name) override;
    Q_INVOKABLE bool canCommand(const QString& name) const override;
    Q_INVOKABLE void refreshCommandSupport() override;
    void setZoom(std::optional<double> factor) override;
    Q_INVOKABLE void download() override;
    Q_INVOKABLE void fullscreen() override;
    Q_INVOKABLE void print() override;
    Q_INVOKABLE int search(const QString& query) override;
    Q_INVOKABLE void clearSearch() override;
    bool canPrevious() const { return ToolbarContext::canPrevious(); }
    bool canNext() const { return ToolbarContext::canNext(); }

signals:
    void changed();
    void searchChanged();
    void actionTriggered(const QString& id);

private:
    void rebuild();

    FileViewer* m_viewer;
    std::optional<ToolbarOptions> m_options;
    QList<ToolbarControl> m_controls;
    PreviewFile m_file;
    int m_index = 0;
    int m_length = 0;
    std::optional<double> m_zoom;
    std::function<bool(const QString&)> m_supported;
    QString m_searchText;
    int m_searchCount = -1;
    int m_revision = 0;
};

}  // namespace lumova::preview
