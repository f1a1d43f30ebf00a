/*
 * Implements SaveService's two ways of writing delivered content. Save-as asks the dialog for a
 * path, may add the suggested extension, writes in a worker, then reports by toast, the saved
 * signal and `done`. Automatic saves skip the dialog and write a new file under a free name in the
 * folder resolved for the target. Content arrives as bytes or as Base64, which contentBytes
 * decodes inside the worker. A decode failure becomes a NewFile with an empty path and
 * kInvalidBase64. The overloads for views wrap these flows and turn their callbacks into signals,
 * numbering automatic saves from m_nextRequest.
 */
#include "SaveService.h"

#include "BlobWriter.h"
#include "Dialogs.h"
#include "ShareService.h"
#include "core/Clock.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace lumova {

namespace {

// Error text for Base64 that decodes to nothing, used by the save flows (via NewFile.error) and by
// share.
const QString kInvalidBase64 = QStringLiteral("内容不是有效的 Base64");

// Text after the last "/" or "\": "dir/sub\\a.txt" gives "a.txt", and a path ending in a separator
// gives "".
QString lastComponent(const QString& path) { return path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1); }

// The bytes to write: given, or decoded from Base64 (in the worker, where this runs).
std::optional<QByteArray> contentBytes(const std::optional<QByteArray>& content, const QString& base64) {
    // Given bytes are used even when empty; otherwise the decoded result, where nullopt means the
    // Base64 was invalid.
    return content ? content : base64ToBytes(base64);
}

}  // namespace

SaveService::SaveService(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_location(m_services.folders, m_services.saveDir) {
    // Paired with unregisterInstance in the destructor, so registration spans exactly the object's
    // lifetime.
    registerInstance(this);
}

SaveService::~SaveService() { unregisterInstance(this); }

bool SaveService::canShare() const { return m_services.share && m_services.share->canShare(); }

QString SaveService::targetLabel(const QString& target) const { return lumova::targetLabel(normalizeTarget(target)); }

// --- save-as ---------------------------------------------------------------------------------

void SaveService::saveBlob(const QByteArray& content, const QString& name, const QString&, PathCallback done) {
    // Bytes save-as: the suggested extension is added unless the chosen name already ends in it;
    // the MIME type plays no part.
    saveAs(content, QString(), name, true, "saveBlob", std::move(done));
}

void SaveService::saveBase64(const QString& base64, const QString& name, const QString&, PathCallback done) {
    // Base64 save-as: the suggested extension is added only when the chosen name has none of its
    // own.
    saveAs(std::nullopt, base64, name, false, "saveBase64", std::move(done));
}

void SaveService::saveAs(std::optional<QByteArray> content, const QString& base64, const QString& name,
                         bool appendUnlessSameExtension, const char* logTag, PathCallback done) {
    // safeFileName keeps only the last component of the caller's name, so the name cannot point
    // the dialog outside the "default" target's folder.
    const QString suggested = safeFileName(name);
    const QString defaultPath = QDir(resolveSaveDir(QString())).filePath(suggested);
    // The dialog answers later; the guarded pointer lets the callback see that the service is gone
    // and drop the result without calling done.
    QPointer<SaveService> self(this);
    m_services.dialogs->saveFile(defaultPath, [self, content = std::move(content), base64, suggested,
                                               appendUnlessSameExtension, logTag, done](const QString& chosen) {
        if (!self) return;
        if (chosen.isEmpty()) {
            if (done) done(QString());
            return;
        }
        // The dialog's choice is the user's: it is written exactly there, replacing what is there.
        QString path = chosen;
        const QString extension = extensionOf(suggested);
        const QString chosenName = lastComponent(chosen);
        // Example with suggested "report.pdf": choosing "a.txt" gives "a.txt.pdf" for bytes (it
        // does not end in ".pdf") but stays "a.txt" for Base64 (it has an extension); choosing "a"
        // gives "a.pdf" in both flows.
        const bool append = appendUnlessSameExtension ? !chosenName.endsWith(extension, Qt::CaseInsensitive)
                                                      : !hasExtension(chosenName);
        // A suggested name without extension, such as "README", adds nothing, so the chosen path
        // is kept.
        if (!extension.isEmpty() && append) path += extension;
        // The dialog asked before replacing only the name it showed: a name completed here never
        // replaces anything, it takes the next free name instead ("报告.pdf" → "报告(1).pdf").
        const bool confirmed = path == chosen;
        // The time is read here on the GUI thread and copied into the worker, which then needs no
        // service object.
        const qint64 now = self->m_services.clock->nowMs();
        runOffGuiThread(
            self.data(),
            [content, base64, path, confirmed, now]() -> NewFile {
                const std::optional<QByteArray> bytes = contentBytes(content, base64);
                if (!bytes) return {QString(), kInvalidBase64};
                // A completed path is not the one the dialog confirmed, so it goes through
                // writeNewFile in that folder instead of replacing an existing file.
                if (!confirmed) {
                    const QFileInfo info(path);
                    return writeNewFile(info.absolutePath(), info.fileName(), *bytes, now);
                }
                // The confirmed path is written in place; writeBlobToPath returns an error text,
                // or nothing on success.
                const WriteError error = writeBlobToPath(path, *bytes);
                return error ? NewFile{QString(), *error} : NewFile{path, QString()};
            },
            [self, logTag, done](const NewFile& result) {
                const QString path = result.path;
                // An empty path marks failure, from bad Base64 or a write error; logTag names the
                // entry point in the log.
                if (path.isEmpty()) {
                    qWarning().noquote() << logTag << "failed" << result.error;
                    self->m_services.toasts->error(QStringLiteral("下载失败：%1").arg(result.error));
                    if (done) done(QString());
                    return;
                }
                self->m_services.toasts->success(QStringLiteral("已保存：%1").arg(lastComponent(path)));
                // saved fires only for files that were written, just before done receives the same
                // path.
                emit self->saved(path);
                if (done) done(path);
            });
    });
}

// --- automatic saves -------------------------------------------------------------------------

void SaveService::autoSaveBlob(const QByteArray& content, const QString& name, const QString& target,
                               PathCallback done, FailureToast failureToast) {
    autoSave(content, QString(), name, target, std::move(done), failureToast);
}

void SaveService::autoSaveBase64(const QString& base64, const QString& name, const QString& target,
                                 PathCallback done, FailureToast failureToast) {
    // Empty Base64 answers "" at once, with no toast and no worker run.
    if (base64.isEmpty()) {
        if (done) done(QString());
        return;
    }
    autoSave(std::nullopt, base64, name, target, std::move(done), failureToast);
}

void SaveService::autoSave(std::optional<QByteArray> content, const QString& base64, const QString& name,
                           const QString& target, PathCallback done, FailureToast failureToast) {
    const QString folder = resolveSaveDir(target);
    const QString key = normalizeTarget(target);
    // Example: target "downloads" shows its label with the folder suffix; "default", and any
    // unknown target (normalized to it), shows its label alone.
    const QString label = key != u"default" ? lumova::targetLabel(key) + QStringLiteral("目录")
                                            : lumova::targetLabel(key);
    // A name from the agent or the service never picks the folder.
    const QString safeName = safeFileName(name);
    const qint64 now = m_services.clock->nowMs();
    // Only picks the log text; content itself is moved into the worker below.
    const bool decoding = !content;
    runOffGuiThread(
        this,
        [content = std::move(content), base64, folder, safeName, now]() -> NewFile {
            const std::optional<QByteArray> bytes = contentBytes(content, base64);
            if (!bytes) return {QString(), kInvalidBase64};
            // Always a new file in the resolved folder under a free name derived from safeName.
            return writeNewFile(folder, safeName, *bytes, now);
        },
        [this, label, decoding, done, failureToast](const NewFile& result) {
            if (result.path.isEmpty()) {
                qWarning().noquote() << (decoding ? "autoSaveBase64 failed" : "autoSaveBlob failed") << result.error;
                // With ByCaller nothing is shown here; the caller gets "" and shows its own toast,
                // so one failure makes one toast.
                if (failureToast == FailureToast::Here)
                    m_services.toasts->error(QStringLiteral("保存失败：%1").arg(result.error));
                if (done) done(QString());
                return;
            }
            m_services.toasts->success(QStringLiteral("已保存到%1：%2").arg(label, lastComponent(result.path)));
            emit saved(result.path);
            if (done) done(result.path);
        });
}

// --- folder picker -----------------------------------------------------------------------------

void SaveService::pickSaveDirectory(const QString& current, PathCallback done) {
    QPointer<SaveService> self(this);
    m_services.dialogs->pickFolder(QStringLiteral("选择文件保存目录"), current, [self, done](const QString& path) {
        // Covers cancel (an empty path) as well; when the service is gone, done is not called at
        // all.
        if (self && done) done(path);
    });
}

// --- views ---------------------------------------------------------------------------------------

void SaveService::saveText(const QString& text, const QString& name, const QString& mimeType) {
    // No callback, so views learn of success only through the saved signal.
    saveBlob(text.toUtf8(), name, mimeType, {});
}

void SaveService::saveBase64(const QString& base64, const QString& name, const QString& mimeType) {
    // Four arguments select the PathCallback overload; the empty callback means only signals
    // report the result.
    saveBase64(base64, name, mimeType, {});
}

int SaveService::autoSaveText(const QString& text, const QString& name, const QString& target) {
    // Ids count up from 1 for each service; the id is returned at once and comes back in
    // autoSaveFinished, with "" on failure.
    const int id = m_nextRequest++;
    autoSaveBlob(text.toUtf8(), name, target, [this, id](const QString& path) { emit autoSaveFinished(id, path); });
    return id;
}

int SaveService::autoSaveBase64(const QString& base64, const QString& name, const QString& target) {
    const int id = m_nextRequest++;
    // Answered after the caller got the id, also when there is nothing to save.
    QMetaObject::invokeMethod(this, [this, id, base64, name, target] {
        autoSaveBase64(base64, name, target, [this, id](const QString& path) { emit autoSaveFinished(id, path); });
    }, Qt::QueuedConnection);
    return id;
}

void SaveService::pickSaveDirectory(const QString& current) {
    pickSaveDirectory(current, [this](const QString& path) { emit saveDirectoryPicked(path); });
}

void SaveService::share(const QString& base64, const QString& name, const QString& mimeType, const QString& url,
                        const QString& title) {
    if (!m_services.share) return;
    // Without content only the link and title go on; ShareService refuses a link that is not
    // http(s) with a toast.
    if (base64.isEmpty()) {
        m_services.share->shareToSystem({std::nullopt, url, title});
        return;
    }
    // Decoding runs in the worker; name and MIME type are passed on unchanged, and ShareService
    // cleans the name before sharing.
    runOffGuiThread(this, [base64] { return base64ToBytes(base64); },
                    [this, name, mimeType, url, title](const std::optional<QByteArray>& bytes) {
                        if (!bytes) {
                            m_services.toasts->error(QStringLiteral("分享失败：%1").arg(kInvalidBase64));
                            return;
                        }
                        m_services.share->shareToSystem({SharedFile{name, mimeType, *bytes}, url, title});
                    });
}

void SaveService::shareUrl(const QString& url, const QString& title) {
    // Does nothing when no share service was provided.
    if (m_services.share) m_services.share->shareToSystem({std::nullopt, url, title});
}

}  // namespace lumova
