// Container inspection of a preview file off the GUI thread.

#include "preview/engine/PreviewFile.h"
#include "preview/media/MediaHeaderInfo.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace lumova::preview {

void inspectMediaAsync(const PreviewFile& file, QObject* context, std::function<void(MediaHeaderInfo)> done) {
    const QString label = mediaLabel(file.extension(), file.mimeType());
    QString path = file.localPath();
    if (file.isRemote()) {
        const QUrl url(file.url());
        if (url.isLocalFile()) path = url.toLocalFile();
    }
    const bool inMemory = !file.isRemote() && path.isEmpty();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, label, path, inMemory, data = file.data(), done = std::move(done)]() mutable {
        if (!guard) return;
        MediaHeaderInfo info;
        if (inMemory) info = inspectMediaHeader(data, label);
        else if (!path.isEmpty()) info = inspectMediaFile(path, label);
        else info = inspectMediaHeader({}, label);   // a remote address: nothing is fetched
        QObject* target = guard.data();
        if (!target) return;
        // A queued call to a context destroyed meanwhile is dropped by Qt.
        QMetaObject::invokeMethod(
            target, [done = std::move(done), info = std::move(info)]() mutable { done(std::move(info)); },
            Qt::QueuedConnection);
    });
}

}  // namespace lumova::preview
