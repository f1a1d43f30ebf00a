#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

class QIODevice;

namespace lumova {

// Disk writes of the save and share services. All of them are blocking: run them off the GUI
// thread (runOffGuiThread). Errors come back as a displayable text.
using WriteError = std::optional<QString>;

inline constexpr qint64 kWriteChunkBytes = 1024 * 1024;

// Streamed write to exactly `path`, replacing what is there: chunks of at most 1 MiB go into a
// temporary file beside it that replaces the target only when everything was written, so a
// failure leaves the old file as it was and no partial file behind. The file is closed in every
// case. A sequential source is read until it ends.
WriteError writeBlobToPath(const QString& path, QIODevice* source);
WriteError writeBlobToPath(const QString& path, const QByteArray& bytes);

// The Base64 text decoded (standard alphabet; ASCII whitespace ignored, padding optional), or
// nothing when it is not valid Base64.
std::optional<QByteArray> base64ToBytes(QByteArrayView base64);
std::optional<QByteArray> base64ToBytes(const QString& base64);

struct NewFile {
    QString path;   // set on success
    QString error;  // set on failure
};

// Creates a new file in `folder` under uniqueFileName(folder, name) and writes `bytes` to it. The
// file is opened new-only: an existing file or a symbolic link planted under that name is never
// opened; when another writer takes the name first, the next free name is used. A failed write
// removes the file it created.
NewFile writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, qint64 nowMs);

// Runs `work` on the global thread pool and hands its result to `done` on the thread of `context`
// (the GUI thread) while `context` lives.
template <typename Work, typename Done>
void runOffGuiThread(QObject* context, Work work, Done done) {
    using T = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace lumova
