#pragma once

#include "ArchiveReader.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <functional>
#include <memory>

namespace lumova::preview {

// The archive browser's state: the listing read in a worker, the search, the password flow and
// the extraction of one entry at a time into a private temporary file. Rows are the entries that
// match the search, sorted by path in Chinese locale order.
//
// States: loading → listed, failed or password mode; password mode → loading (on submit) →
// listed or password mode with the form's error. A new archive resets everything; destroying the
// model cancels its work and removes the files it extracted.
class ArchiveBrowserModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY sourceChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY sourceChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(qint64 downloadCap READ downloadCap WRITE setDownloadCap NOTIFY downloadCapChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool passwordMode READ passwordMode NOTIFY stateChanged)
    Q_PROPERTY(bool listed READ listed NOTIFY stateChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY stateChanged)
    Q_PROPERTY(QString listMessage READ listMessage NOTIFY stateChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY stateChanged)
    Q_PROPERTY(QString truncatedText READ truncatedText NOTIFY stateChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    Q_PROPERTY(bool extracting READ extracting NOTIFY extractingChanged)

public:
    enum Role { PathRole = Qt::UserRole + 1, BaseNameRole, DetailRole, IconKindRole, SizeRole, ExtractingRole };
    Q_ENUM(Role)

    // How a downloaded entry is saved (bytes, base name, type). By default the application's
    // SaveService (the save-as flow); tests replace it.
    using Saver = std::function<void(const QByteArray& bytes, const QString& name, const QString& mimeType)>;

    explicit ArchiveBrowserModel(QObject* parent = nullptr);
    ~ArchiveBrowserModel() override;

    QString filename() const { return m_filename; }
    void setFilename(const QString& name);
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString& path);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    qint64 downloadCap() const { return m_downloadCap; }
    void setDownloadCap(qint64 bytes);
    void setSaver(Saver saver) { m_saver = std::move(saver); }

    bool loading() const { return m_loading; }
    bool failed() const { return !m_loading && !m_error.isEmpty(); }
    bool passwordMode() const { return m_passwordMode; }
    bool listed() const { return !m_loading && m_error.isEmpty() && !m_passwordMode && m_opened; }
    QString headerText() const;
    QString listMessage() const;
    QString formError() const { return m_formError; }
    QString truncatedText() const;
    int totalCount() const { return int(m_entries.size()); }
    bool extracting() const { return m_extractingIndex >= 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens the row's entry (download = false: in a nested preview, when it is at most 60 MiB)
    // or saves it. Ignored while another entry is being extracted.
    Q_INVOKABLE void activate(int row, bool download = false);
    // Opens the archive again with the password (ignored when empty).
    Q_INVOKABLE void submitPassword(const QString& password);
    // The user says the archive has a password.
    Q_INVOKABLE void enterPasswordMode();
    Q_INVOKABLE void reload();

signals:
    void sourceChanged();
    void queryChanged();
    void downloadCapChanged();
    void stateChanged();
    void extractingChanged();
    // An entry extracted into a private temporary file, for a nested preview.
    void openEntry(const QString& path, const QString& name, const QString& mimeType);
    void toast(const QString& text);
    // A password opened the archive: the form empties its field.
    void passwordAccepted();

private:
    struct Row {
        ArchiveEntry entry;
        QString lowerPath;
    };
    struct Extracted;

    void scheduleReload();
    void startListing();
    void applyListing(int generation, ArchiveListing listing);
    void applyExtraction(int generation, const Row& row, bool download, const Extracted& result);
    void rebuildVisible();
    void cancelWork();
    void setExtracting(int archiveIndex);

    QString m_filename;
    QString m_localPath;
    QString m_query;
    QString m_password;
    qint64 m_downloadCap = kArchiveDefaultDownloadCap;
    Saver m_saver;

    QList<Row> m_entries;
    QList<int> m_visible;
    bool m_loading = false;
    bool m_opened = false;
    bool m_passwordMode = false;
    bool m_truncated = false;
    bool m_reloadQueued = false;
    QString m_error;
    QString m_formError;
    int m_extractingIndex = -1;   // the archive index of the entry being extracted
    int m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QStringList m_tempFiles;
};

}  // namespace lumova::preview
