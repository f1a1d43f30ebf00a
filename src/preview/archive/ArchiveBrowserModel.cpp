/*
 * A Qt list model of the entries of the archive at m_localPath, filtered by a search query.
 * setFilename and setLocalPath queue one reload, which clears all state and lists the archive on a
 * worker thread. Password failures switch the model into a password form, and submitPassword
 * relists with the password. activate extracts one entry into a private temporary file on a
 * worker. A preview success emits openEntry with that file; a download reads the bytes and hands
 * them to m_saver. Every worker shares an atomic cancel flag and is tagged with m_generation, so
 * results of superseded work are dropped. Preview files are deleted when the model is destroyed.
 */
#include "ArchiveBrowserModel.h"

#include "core/PrivateTempDir.h"
#include "host/files/BlobWriter.h"
#include "host/files/SaveLocation.h"
#include "host/files/SaveService.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace lumova::preview {

namespace {

const QString kTempFolder = QStringLiteral("archive-entries");

// A new file in the private temporary folder, named by the entry's base name made safe. Opened
// new-only: an existing file or a symbolic link planted under that name is never opened.
bool createPrivateFile(const QString& baseName, QFile& file, QString& error) {
    // An empty folder path means the private folder could not be made, and the extraction fails
    // with that message.
    const QString dir = privateTempDir(kTempFolder);
    if (dir.isEmpty()) {
        error = QStringLiteral("无法创建临时文件夹");
        return false;
    }
    const QString safe = safeFileName(baseName, QStringLiteral("entry"));
    // extensionOf lower-cases, so "Photo.JPG" gives stem "Photo" and the extension argument "jpg".
    // The stem keeps its case because only the extension's length is used to cut it.
    const QString extension = extensionOf(safe);
    const QString stem = safe.left(safe.size() - extension.size());
    // NewOnly fails when the name appeared after nextFreeFileName chose it. Up to 20 fresh names
    // are tried before giving up with the last open error.
    for (int attempt = 0; attempt < 20; ++attempt) {
        file.setFileName(nextFreeFileName(dir, stem, extension.mid(1)));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
    }
    error = QStringLiteral("无法创建临时文件：%1").arg(file.errorString());
    return false;
}

}  // namespace

// Only one of `path` and `bytes` is filled, on success: `path` for a preview, `bytes` for a
// download.
struct ArchiveBrowserModel::Extracted {
    ArchiveExtraction extraction;
    QString path;        // the temporary file (kept only for previews)
    QByteArray bytes;    // downloads: the content
};

ArchiveBrowserModel::ArchiveBrowserModel(QObject* parent) : QAbstractListModel(parent) {
    // The default saver hands the bytes to the SaveService instance. Without one, the download
    // only raises a toast.
    m_saver = [this](const QByteArray& bytes, const QString& name, const QString& mimeType) {
        SaveService* save = SaveService::instance();
        if (!save) {
            emit toast(QStringLiteral("下载失败：保存服务不可用"));
            return;
        }
        save->saveBlob(bytes, name, mimeType, nullptr);
    };
}

// Cancels running work first, then deletes every preview file handed out by openEntry.
ArchiveBrowserModel::~ArchiveBrowserModel() {
    cancelWork();
    for (const QString& path : std::as_const(m_tempFiles)) QFile::remove(path);
}

void ArchiveBrowserModel::setFilename(const QString& name) {
    if (name == m_filename) return;
    m_filename = name;
    emit sourceChanged();
    scheduleReload();
}

// Both setters go through scheduleReload, so changing the file name and the path together reads
// the archive once.
void ArchiveBrowserModel::setLocalPath(const QString& path) {
    if (path == m_localPath) return;
    m_localPath = path;
    emit sourceChanged();
    scheduleReload();
}

// Only the already-listed entries are filtered again; the archive is not reread.
void ArchiveBrowserModel::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    emit queryChanged();
    rebuildVisible();
    emit stateChanged();
}

// Non-positive caps are ignored, so the previous cap stays in force.
void ArchiveBrowserModel::setDownloadCap(qint64 bytes) {
    if (bytes <= 0 || bytes == m_downloadCap) return;
    m_downloadCap = bytes;
    emit downloadCapChanged();
}

QString ArchiveBrowserModel::headerText() const {
    return archiveHeaderText(m_loading, failed(), m_passwordMode, totalCount());
}

// Shows the first message that applies, in this order: loading, error, password form, not yet
// opened, empty archive, no matches.
QString ArchiveBrowserModel::listMessage() const {
    if (m_loading) return {};
    if (!m_error.isEmpty()) return m_error;
    if (m_passwordMode) return QStringLiteral("请输入密码后查看内容");
    if (!m_opened) return {};
    if (m_entries.isEmpty()) return QStringLiteral("压缩包是空的");
    if (m_visible.isEmpty()) return QStringLiteral("没有匹配的文件");
    return {};
}

QString ArchiveBrowserModel::truncatedText() const {
    if (!m_truncated || !listed()) return {};
    return QStringLiteral("条目过多，只读取了前 %1 个").arg(QLocale(QLocale::English).toString(kArchiveMaxEntries));
}

int ArchiveBrowserModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_visible.size());
}

// A row is mapped through m_visible to m_entries. ExtractingRole compares the entry's archive
// index, not its row, with m_extractingIndex.
QVariant ArchiveBrowserModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_visible.size()) return {};
    const ArchiveEntry& entry = m_entries[m_visible[index.row()]].entry;
    switch (role) {
    case PathRole: return entry.path;
    case Qt::DisplayRole:
    case BaseNameRole: return entryBaseName(entry.path);
    case DetailRole: {
        const QString folder = entryFolder(entry.path);
        const QString size = entrySizeText(entry.size);
        return folder.isEmpty() ? size : folder + QStringLiteral(" · ") + size;
    }
    case IconKindRole: return entryIconKind(entry.path);
    case SizeRole: return entry.size;
    case ExtractingRole: return entry.index == m_extractingIndex;
    }
    return {};
}

QHash<int, QByteArray> ArchiveBrowserModel::roleNames() const {
    return {{PathRole, "path"}, {BaseNameRole, "baseName"}, {DetailRole, "detail"},
            {IconKindRole, "iconKind"}, {SizeRole, "size"}, {ExtractingRole, "extracting"}};
}

void ArchiveBrowserModel::scheduleReload() {
    // filename and localPath usually change together: read once after both.
    if (m_reloadQueued) return;
    m_reloadQueued = true;
    // Reading from now on: no stale list or error while the read is queued.
    m_loading = true;
    emit stateChanged();
    // The queued call runs on a later pass of the event loop, so both setters called in the same
    // pass lead to one reload.
    QMetaObject::invokeMethod(this, [this] {
        m_reloadQueued = false;
        reload();
    }, Qt::QueuedConnection);
}

// Setting the flag reaches a running worker, which holds its own shared_ptr copy. Resetting drops
// only the model's copy. The generation bump makes pending callbacks ignore their results.
void ArchiveBrowserModel::cancelWork() {
    if (m_cancel) m_cancel->store(true);
    m_cancel.reset();
    ++m_generation;
}

// A new source also drops the password, the form error and the query, which matters because a
// password belongs to one archive.
void ArchiveBrowserModel::reload() {
    cancelWork();
    beginResetModel();
    m_entries.clear();
    m_visible.clear();
    endResetModel();
    m_password.clear();
    m_passwordMode = false;
    m_formError.clear();
    m_error.clear();
    m_opened = false;
    m_truncated = false;
    setExtracting(-1);
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    startListing();
}

void ArchiveBrowserModel::startListing() {
    cancelWork();
    // Each listing gets a fresh flag, and the generation is read after cancelWork has bumped it.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const int generation = m_generation;
    m_loading = true;
    m_error.clear();
    emit stateChanged();
    if (m_localPath.isEmpty()) {
        m_loading = false;
        m_error = QStringLiteral("压缩包解析失败");
        emit stateChanged();
        return;
    }
    const ArchiveSource source{m_localPath, {}, m_filename};
    ArchiveReadOptions options;
    options.password = m_password;
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    // The worker captures copies of the source and options, and the captured shared_ptr keeps the
    // flag alive even after cancelWork resets the model's pointer. Entries are sorted only when
    // listing succeeded.
    runOffGuiThread(
        this,
        [source, options, cancel]() mutable {
            options.cancel = cancel.get();
            ArchiveListing listing = ArchiveReader::list(source, options);
            if (listing.failure == ArchiveFailure::None) ArchiveReader::sortEntries(listing.entries);
            return listing;
        },
        [this, generation](const ArchiveListing& listing) { applyListing(generation, listing); });
}

void ArchiveBrowserModel::applyListing(int generation, ArchiveListing listing) {
    // A result from older work, or a cancelled one, leaves loading and error state untouched.
    if (generation != m_generation || listing.failure == ArchiveFailure::Cancelled) return;
    m_loading = false;
    const bool withPassword = !m_password.isEmpty();
    switch (listing.failure) {
    case ArchiveFailure::None: {
        beginResetModel();
        m_entries.clear();
        m_entries.reserve(listing.entries.size());
        for (ArchiveEntry& entry : listing.entries) {
            QString lower = entry.path.toLower();
            m_entries.append({std::move(entry), std::move(lower)});
        }
        m_visible.clear();
        for (int i = 0; i < m_entries.size(); ++i)
            if (entryMatches(m_entries[i].lowerPath, normalizedQuery(m_query))) m_visible.append(i);
        endResetModel();
        m_opened = true;
        m_truncated = listing.truncated;
        const bool leftPasswordMode = m_passwordMode;
        m_passwordMode = false;
        m_formError.clear();
        emit stateChanged();
        // passwordAccepted fires only when a password form was open, not on an ordinary first
        // listing.
        if (leftPasswordMode) emit passwordAccepted();
        return;
    }
    case ArchiveFailure::NeedsPassword:
        m_passwordMode = true;
        // Encrypted and no password: the form, without an error. A library error that speaks of
        // a password asks for it in the form.
        m_formError = listing.error.isEmpty() || withPassword ? QString() : listing.error;
        break;
    case ArchiveFailure::WrongPassword:
    case ArchiveFailure::UnsupportedCrypto:
        m_passwordMode = true;
        m_formError = listing.error;
        break;
    // With a password given, any other failure is treated as a wrong password or a damaged archive
    // and shown in the form. Without one, it becomes the list error.
    default:
        if (withPassword) {
            m_passwordMode = true;
            m_formError = QStringLiteral("密码错误或压缩包已损坏");
        } else {
            m_error = listing.error.isEmpty() ? QStringLiteral("压缩包解析失败") : listing.error;
        }
        break;
    }
    emit stateChanged();
}

void ArchiveBrowserModel::rebuildVisible() {
    beginResetModel();
    m_visible.clear();
    const QString q = normalizedQuery(m_query);
    for (int i = 0; i < m_entries.size(); ++i)
        if (entryMatches(m_entries[i].lowerPath, q)) m_visible.append(i);
    endResetModel();
}

// Ignored while a listing runs. Password mode stays on, so the form remains until applyListing
// succeeds.
void ArchiveBrowserModel::submitPassword(const QString& password) {
    if (password.isEmpty() || m_loading) return;
    m_formError.clear();
    m_password = password;
    m_passwordMode = true;
    startListing();
}

void ArchiveBrowserModel::enterPasswordMode() {
    if (m_loading) return;
    cancelWork();
    beginResetModel();
    m_entries.clear();
    m_visible.clear();
    endResetModel();
    setExtracting(-1);
    m_error.clear();
    m_formError.clear();
    m_passwordMode = true;
    emit stateChanged();
}

// The archive index's row is not looked up, so every visible row is told that ExtractingRole may
// have changed.
void ArchiveBrowserModel::setExtracting(int archiveIndex) {
    if (archiveIndex == m_extractingIndex) return;
    m_extractingIndex = archiveIndex;
    if (!m_visible.isEmpty()) emit dataChanged(index(0), index(int(m_visible.size()) - 1), {ExtractingRole});
    emit extractingChanged();
}

void ArchiveBrowserModel::activate(int row, bool download) {
    // Only one extraction at a time: activation is ignored while one is running.
    if (m_extractingIndex >= 0 || row < 0 || row >= m_visible.size()) return;
    // Copied, because m_entries may be reset before the worker's callback runs.
    const Row entryRow = m_entries[m_visible[row]];
    const ArchiveEntry& entry = entryRow.entry;
    // A declared size above the limit is believed (a smaller one never is): no need to inflate.
    if (!download && entry.size > kArchiveInlineLimit) {
        emit toast(archiveLargeEntryToast(entry.size));
        return;
    }
    setExtracting(entry.index);
    const int generation = m_generation;
    const ArchiveSource source{m_localPath, {}, m_filename};
    ArchiveReadOptions options;
    options.password = m_password;
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    // Previews use kArchivePreviewCap and downloads the settable m_downloadCap. An entry larger
    // than its cap comes back as `capped`.
    const qint64 cap = download ? m_downloadCap : kArchivePreviewCap;
    runOffGuiThread(
        this,
        [source, options, cancel, entry, cap, download]() mutable {
            options.cancel = cancel.get();
            Extracted out;
            QFile file;
            QString error;
            if (!createPrivateFile(entryBaseName(entry.path), file, error)) {
                out.extraction.failure = ArchiveFailure::Other;
                out.extraction.error = error;
                return out;
            }
            out.extraction = ArchiveReader::extract(source, entry.index, entry.path, &file, cap, options);
            file.close();
            // Only an uncapped, successful preview keeps its file. A download's bytes are read
            // into memory, and that file is removed like every failed one.
            const bool keep = !download && out.extraction.failure == ArchiveFailure::None && !out.extraction.capped;
            if (download && out.extraction.failure == ArchiveFailure::None && !out.extraction.capped) {
                if (file.open(QIODevice::ReadOnly)) out.bytes = file.readAll();
                file.close();
            }
            if (keep) out.path = file.fileName();
            else file.remove();
            return out;
        },
        [this, generation, entryRow, download](const Extracted& result) {
            applyExtraction(generation, entryRow, download, result);
        });
}

void ArchiveBrowserModel::applyExtraction(int generation, const Row& row, bool download, const Extracted& result) {
    // A stale result is discarded, and its preview file is deleted since nothing will open it.
    if (generation != m_generation) {
        if (!result.path.isEmpty()) QFile::remove(result.path);
        return;
    }
    setExtracting(-1);
    const ArchiveEntry& entry = row.entry;
    const ArchiveExtraction& x = result.extraction;
    const QString name = entryBaseName(entry.path);
    switch (x.failure) {
    case ArchiveFailure::None:
        break;
    case ArchiveFailure::Cancelled:
        return;
    case ArchiveFailure::NotFound:
        emit toast(QStringLiteral("压缩包内未找到该文件"));
        return;
    case ArchiveFailure::NeedsPassword:
    case ArchiveFailure::WrongPassword:
    case ArchiveFailure::UnsupportedCrypto:
        // Encryption found only now (a JAR whose entries are encrypted, say): ask for the password.
        beginResetModel();
        m_entries.clear();
        m_visible.clear();
        endResetModel();
        m_passwordMode = true;
        m_formError = x.failure == ArchiveFailure::NeedsPassword
                          ? QStringLiteral("该压缩包可能需要密码，请输入密码后重试")
                          : x.error;
        emit stateChanged();
        return;
    default:
        emit toast(QStringLiteral("读取失败：%1").arg(x.error));
        return;
    }
    // For a preview, the larger of the declared size and the bytes written is reported, because a
    // declared size can be smaller than the real one.
    if (x.capped) {
        if (download)
            emit toast(QStringLiteral("读取失败：文件超过 %1 的下载上限，已停止解压").arg(entrySizeText(m_downloadCap)));
        else
            emit toast(archiveLargeEntryToast(qMax(x.declaredSize, x.written)));
        return;
    }
    const QString mimeType = entryMimeType(entry.path);
    if (download) {
        // With an empty saver, the bytes are dropped without a message.
        if (m_saver) m_saver(result.bytes, name, mimeType);
        return;
    }
    // Recorded so the destructor deletes the file. Files are never removed while the model lives.
    m_tempFiles.append(result.path);
    emit openEntry(result.path, name, mimeType);
}

}  // namespace lumova::preview
