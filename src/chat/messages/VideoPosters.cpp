/*
 * Produces poster JPEGs for videos on demand and runs the costly work one video at a time. A token
 * maps to a source, and poster() first serves from the memory cache. Otherwise it adds a waiter
 * and, only for the first waiter, reads the disk cache off-thread; a miss enters m_queue, and pump
 * starts one capture whenever m_busy is clear. Each capture gets a new generation number, and
 * every asynchronous answer compares it with m_current.generation, so answers belonging to an
 * ended capture are dropped. A capture ends in encoded or fail, which call endCapture and then
 * finish, handing the JPEG or empty bytes to the waiters.
 */
#include "VideoPosters.h"

#include "MessageMenus.h"
#include "core/Clock.h"
#include "core/PrivateTempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMediaPlayer>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>
#include <QVideoSink>

namespace lumova {

namespace {

bool isWeb(const QString& value) {
    return value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"));
}
bool isLocal(const QString& value) {
    return value.startsWith(QLatin1String("file:"));
}

// Writes `bytes` to a new private temporary file; its path, or "" on failure.
QString writeTemp(const QByteArray& bytes) {
    const QString dir = privateTempDir(QStringLiteral("lmv-poster"));
    if (dir.isEmpty() || bytes.isEmpty()) return {};
    // A random UUID name with ".media"; NewOnly below turns a name clash into a failure rather
    // than an overwrite.
    const QString path = QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".media");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        // A partly written file is removed so no truncated video is left behind.
        file.remove();
        return {};
    }
    return path;
}

}  // namespace

VideoPosters::VideoPosters(Options options, QObject* parent)
    : QObject(parent), m_o(std::move(options)), m_memory(qMax(1, m_o.memoryEntries)) {
    registerInstance(this);
}

VideoPosters::~VideoPosters() {
    unregisterInstance(this);
    // A capture still running at destruction has its temporary video file removed here.
    if (!m_current.tempFile.isEmpty()) QFile::remove(m_current.tempFile);
}

template <typename Work, typename Then>
void VideoPosters::offThread(Work work, Then then) {
    // The QPointer is checked on the GUI thread before `then` runs, so results arriving after
    // destruction are dropped; `work` runs on the pool and must not touch this object.
    QPointer<VideoPosters> self(this);
    QThreadPool::globalInstance()->start([self, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(qApp, [self, then = std::move(then), result = std::move(result)]() mutable {
            if (self) then(std::move(result));
        });
    });
}

QString VideoPosters::cacheKey(const QString& source) {
    // SHA-256 of the UTF-8 source as 64 hex characters, so the same source finds the same disk
    // file in later sessions.
    return QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray VideoPosters::encode(const QVideoFrame& frame) {
    QImage image = QVideoFrame(frame).toImage();
    if (image.isNull()) return {};
    // Example: a 1920×1080 frame becomes 720×405; frames that already fit within 720×720 keep
    // their size.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // RGB888 drops any alpha channel, which JPEG cannot store.
    image = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    // A failed write yields empty bytes, which encoded reports as "frame not convertible".
    return writer.write(image) ? bytes : QByteArray();
}

QString VideoPosters::tokenOf(const QString& source) {
    // Each source keeps one token for the session, so repeated posterSource calls for one video
    // give the same address.
    if (const auto it = m_tokens.constFind(source); it != m_tokens.constEnd()) return *it;
    // A short in-session name; the content hash is computed off the GUI thread later.
    const QString base = QString::number(qHash(source, 0x4c756d6f), 16);
    QString token = base;
    // Sources whose hashes collide get suffixed tokens: if "a3f" is taken the next is "a3f-1",
    // then "a3f-2", until one is unused.
    for (int n = 1; m_entries.contains(token); ++n) token = base + u'-' + QString::number(n);
    // The key stays empty until the first disk lookup computes it.
    m_entries.insert(token, Entry{source, QString()});
    m_tokens.insert(source, token);
    return token;
}

QString VideoPosters::posterSource(const QString& data, const QString& url) {
    QString source;
    // Empty data, web or file URLs and absolute paths count as links, and then the video is taken
    // from `url` when given, else from `data`; anything else is treated as inline content.
    const bool dataIsLink = data.isEmpty() || isWeb(data) || isLocal(data) || data.startsWith(u'/');
    if (!dataIsLink) {
        source = data;  // inline Base64 or a data URL
    } else {
        const QString link = !url.isEmpty() ? url : data;
        // Service paths need the resolve option; without it there is no source and so no address.
        if (link.startsWith(u'/'))
            source = m_o.resolve ? m_o.resolve(link).toString() : QString();
        else if (isWeb(link) || isLocal(link))
            source = link;
    }
    // Also empty when the link is neither a service path nor a web or file URL, such as a relative
    // path without a leading slash.
    if (source.isEmpty()) return {};
    return QStringLiteral("image://%1/%2%3")
        .arg(QLatin1String(MessageActions::kImageProvider), QLatin1String(kProviderPrefix), tokenOf(source));
}

void VideoPosters::posterOf(const QString& data, const QString& url, QObject* context, Done done) {
    const QString address = posterSource(data, url);
    // The token is cut back out of the address; an empty address gives an empty token, which no
    // entry has, so poster answers with empty bytes.
    const int at = address.indexOf(QLatin1String(kProviderPrefix));
    poster(at < 0 ? QString() : address.mid(at + int(qstrlen(kProviderPrefix))), context, std::move(done));
}

void VideoPosters::poster(const QString& token, QObject* context, Done done) {
    const auto entry = m_entries.constFind(token);
    // Unknown tokens and tokens that failed this session are answered at once, synchronously, with
    // no poster, so a broken video is not captured again.
    if (entry == m_entries.constEnd() || m_failed.contains(token)) return done({});
    if (!entry->key.isEmpty()) {
        // A memory hit answers synchronously; before the first lookup the key is unknown and the
        // memory cannot be consulted.
        if (const QByteArray* jpeg = m_memory.object(entry->key)) return done(*jpeg);
    }
    auto& waiters = m_waiters[token];
    waiters.append(Waiter{context, context != nullptr, std::move(done)});
    // Later requests for the same token only join the list; finish answers all of them from the
    // first request's lookup or capture.
    if (waiters.size() > 1) return;  // already on its way

    // The disk cache first; hashing a large inline video is no work for the GUI thread.
    offThread(
        [source = entry->source, key = entry->key, dir = m_o.cacheDir] {
            // The key is computed once, here on the pool, since hashing inline Base64 of a whole
            // video would stall the GUI thread.
            const QString k = key.isEmpty() ? cacheKey(source) : key;
            QByteArray jpeg;
            if (!dir.isEmpty()) {
                QFile file(QDir(dir).filePath(k + QLatin1String(".jpg")));
                // A missing or unreadable cache file leaves jpeg empty, which lookedUp treats as a
                // miss.
                if (file.open(QIODevice::ReadOnly)) jpeg = file.readAll();
            }
            return std::pair{k, jpeg};
        },
        [this, token](std::pair<QString, QByteArray> r) { lookedUp(token, r.first, r.second); });
}

void VideoPosters::lookedUp(const QString& token, const QString& key, const QByteArray& jpeg) {
    // Storing the key lets later poster calls use the memory cache directly.
    m_entries[token].key = key;
    if (!jpeg.isEmpty()) {
        m_memory.insert(key, new QByteArray(jpeg));
        return finish(token, jpeg);
    }
    if (const QByteArray* cached = m_memory.object(key)) return finish(token, *cached);
    // No poster was found in either cache, so the token waits for a capture; pump starts it if
    // none is running.
    m_queue.push_back(token);
    pump();
}

void VideoPosters::pump() {
    while (!m_busy && !m_queue.empty()) {
        const QString token = m_queue.front();
        m_queue.pop_front();
        // A token nobody waits for any more is skipped rather than captured.
        if (!m_waiters.contains(token)) continue;
        // startCapture sets m_busy, which ends the loop; a capture that fails synchronously clears
        // it again and the loop moves on to the next token.
        startCapture(token);
    }
}

void VideoPosters::startCapture(const QString& token) {
    m_busy = true;
    ++m_capturesStarted;
    // The fresh state and new generation make every callback still pending from an earlier capture
    // stale.
    m_current = Capture{};
    m_current.token = token;
    m_current.generation = ++m_generation;
    const quint64 generation = m_current.generation;
    const QString source = m_entries.value(token).source;

    if (isLocal(source)) {
        // Only regular files: a device or a pipe named by a message could hang the decoder.
        const QFileInfo file(QUrl(source).toLocalFile());
        if (!file.isFile()) return fail(generation, QStringLiteral("not a regular file"));
        return play(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    if (isWeb(source)) {
        if (!m_o.fetch) return fail(generation, QStringLiteral("no fetch"));
        // Without a clock there is no download time-out.
        if (m_o.clock)
            m_current.timer = m_o.clock->singleShot(m_o.fetchTimeoutMs, this, [this, generation] {
                fail(generation, QStringLiteral("download timed out"));
            });
        m_o.fetch(QUrl(source), this, [this, generation](Result<FetchedContent> r) {
            // Ignored when the time-out or any other end has already closed this capture.
            if (generation != m_current.generation || !m_busy) return;
            // The error's status is included in the logged reason.
            if (!r.ok()) return fail(generation, QStringLiteral("download failed: %1").arg(r.error().status));
            offThread([bytes = r.value().bytes] { return writeTemp(bytes); },
                      [this, generation](const QString& path) {
                          if (generation != m_current.generation || !m_busy) return;
                          if (path.isEmpty()) return fail(generation, QStringLiteral("no temporary file"));
                          m_current.tempFile = path;
                          play(QUrl::fromLocalFile(path));
                      });
        });
        return;
    }
    // Anything that is neither a file nor a web URL is inline data: its Base64 payload is decoded
    // and written to a temporary file on the pool.
    offThread(
        [source] {
            return writeTemp(QByteArray::fromBase64(messagemenus::base64Payload(source).toLatin1()));
        },
        [this, generation](const QString& path) {
            if (generation != m_current.generation || !m_busy) {
                // A file written for a capture that has already ended is deleted here, since
                // endCapture never saw its path.
                if (!path.isEmpty()) QFile::remove(path);
                return;
            }
            if (path.isEmpty()) return fail(generation, QStringLiteral("unreadable inline data"));
            m_current.tempFile = path;
            play(QUrl::fromLocalFile(path));
        });
}

void VideoPosters::play(const QUrl& media) {
    const quint64 generation = m_current.generation;
    // The download time-out, if any, is replaced by the decoding time-out counted from this
    // moment, e.g. 5000 ms by default.
    if (m_o.clock) {
        m_o.clock->stop(m_current.timer);
        m_current.timer = m_o.clock->singleShot(m_o.timeoutMs, this, [this, generation] {
            fail(generation, QStringLiteral("timed out"));
        });
    }
    // No audio output: the capture is silent.
    auto* player = new QMediaPlayer(this);
    // The sink is parented to the player, so deleting the player in endCapture also deletes the
    // sink.
    auto* sink = new QVideoSink(player);
    player->setVideoSink(sink);
    m_current.player = player;
    connect(sink, &QVideoSink::videoFrameChanged, this, [this, generation](const QVideoFrame& frame) {
        // Frames from the player of an ended capture are ignored.
        if (generation == m_current.generation) frameArrived(frame);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, generation](QMediaPlayer::MediaStatus s) {
        // After a grab, later status changes such as EndOfMedia no longer fail or grab.
        if (generation != m_current.generation || m_current.grabbed) return;
        if (s == QMediaPlayer::InvalidMedia) return fail(generation, QStringLiteral("invalid media"));
        if (s == QMediaPlayer::EndOfMedia) {
            // Shorter than 0.1 s: its last frame.
            if (m_current.last.isValid()) return grab(m_current.last);
            fail(generation, QStringLiteral("no frame"));
        }
    });
    // Any player error before the grab fails the capture with the player's own text.
    connect(player, &QMediaPlayer::errorOccurred, this, [this, generation](QMediaPlayer::Error, const QString& text) {
        if (generation == m_current.generation && !m_current.grabbed) fail(generation, text);
    });
    player->setSource(media);
    player->play();
}

void VideoPosters::frameArrived(const QVideoFrame& frame) {
    if (m_current.grabbed || !frame.isValid()) return;
    m_current.last = frame;
    bool reached;
    // A frame counts as reached when it is on screen at 0.1 s: a frame spanning 66 667–100 000 µs
    // is not reached (its end is not past 100 000), the next one from 100 000 µs is; without
    // timestamps the player's position in ms is turned into µs.
    if (frame.endTime() >= 0)
        reached = frame.endTime() > kCaptureAtUs;
    else if (frame.startTime() >= 0)
        reached = frame.startTime() >= kCaptureAtUs;
    else
        reached = m_current.player && m_current.player->position() * 1000 >= kCaptureAtUs;
    if (reached) grab(frame);
}

void VideoPosters::grab(const QVideoFrame& frame) {
    // Setting grabbed first keeps further frames and EndOfMedia from grabbing a second time.
    m_current.grabbed = true;
    if (m_o.clock) m_o.clock->stop(m_current.timer);
    // The player stays (paused) until the frame is converted: the frame may share its buffers.
    if (m_current.player) m_current.player->pause();
    const quint64 generation = m_current.generation;
    // The frame is copied into the pool task; encoded checks the generation like every other
    // asynchronous answer.
    offThread([frame] { return encode(frame); },
              [this, generation](const QByteArray& jpeg) { encoded(generation, jpeg); });
}

void VideoPosters::encoded(quint64 generation, const QByteArray& jpeg) {
    if (generation != m_current.generation || !m_busy) return;
    if (jpeg.isEmpty()) return fail(generation, QStringLiteral("frame not convertible"));
    const QString token = m_current.token;
    const QString key = m_entries.value(token).key;
    // The key comes from the disk lookup, which runs before any token is queued for capture.
    m_memory.insert(key, new QByteArray(jpeg));
    storeOnDisk(key, jpeg);
    // endCapture runs before finish, so the capture state is reset and the next capture scheduled
    // before any waiter's callback runs.
    endCapture();
    finish(token, jpeg);
}

void VideoPosters::fail(quint64 generation, const QString& reason) {
    if (generation != m_current.generation || !m_busy) return;
    const QString token = m_current.token;
    // Only the first 12 characters of the key are logged.
    qInfo().noquote() << "[VideoPoster] no poster for" << m_entries.value(token).key.left(12) << "-" << reason;
    // Marking the token failed makes every later poster call for it answer empty at once for the
    // rest of the session.
    m_failed.insert(token);
    endCapture();
    finish(token, {});
}

void VideoPosters::endCapture() {
    if (m_o.clock) m_o.clock->stop(m_current.timer);
    if (m_current.player) {
        // Disconnecting first keeps signals from stop() and from the dying player out of this
        // object's handlers.
        m_current.player->disconnect(this);
        m_current.player->stop();
        // deleteLater rather than delete, because endCapture can run from inside one of the
        // player's own signals.
        m_current.player->deleteLater();
    }
    if (!m_current.tempFile.isEmpty()) QFile::remove(m_current.tempFile);
    m_current = Capture{};
    m_busy = false;
    ++m_generation;  // late answers of this capture are dropped
    // Not from inside the player's signal: the next capture starts on the next turn.
    QMetaObject::invokeMethod(this, &VideoPosters::pump, Qt::QueuedConnection);
}

void VideoPosters::finish(const QString& token, const QByteArray& jpeg) {
    // take removes the list before the callbacks run, so a callback that asks for the same token
    // again starts a new list.
    const QList<Waiter> waiters = m_waiters.take(token);
    for (const Waiter& w : waiters)
        if (!w.hasContext || w.context) w.done(jpeg);
}

void VideoPosters::storeOnDisk(const QString& key, const QByteArray& jpeg) {
    // Nothing is written without a cache folder or for an empty key.
    if (m_o.cacheDir.isEmpty() || key.isEmpty()) return;
    QThreadPool::globalInstance()->start([dir = m_o.cacheDir, key, jpeg, limit = m_o.diskEntries] {
        if (!QDir().mkpath(dir)) return;
        QSaveFile file(QDir(dir).filePath(key + QLatin1String(".jpg")));
        // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
        // half-written poster.
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) return;
        // Oldest posters go once the folder holds more than the limit.
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
        for (qsizetype i = limit; i < files.size(); ++i) QFile::remove(files.at(i).absoluteFilePath());
    });
}

}  // namespace lumova
