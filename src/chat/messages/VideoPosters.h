#pragma once

#include "chat/messages/MessageActions.h"
#include "core/QmlSingleton.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>

class QMediaPlayer;

namespace lumova {

class Clock;

// Poster frames of videos in messages: the frame shown at 0.1 s, as a JPEG of quality 72.
//
// A video's source is inline Base64 (or a data URL), a service URL (fetched with the bearer token
// through the application's fetch) or a local file URL. Views ask for `posterSource`, an
// "image://lumova/poster/{token}" address that the service image provider answers through
// `poster`. Captures run one at a time from a queue: QMediaPlayer decodes on its own threads into
// a QVideoSink (no audio output), the frame is converted, scaled and encoded on the thread pool.
// A capture that has no frame within the time-out, an unreadable video or a failed download give
// no poster (the view keeps the given poster or its glyph); nothing is shown to the user.
// Posters are kept in memory (a bounded number) and on disk, named by a hash of the source.
class VideoPosters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(VideoPosters)

public:
    static constexpr qint64 kCaptureAtUs = 100'000;  // the frame on screen at 0.1 s
    static constexpr int kJpegQuality = 72;
    static constexpr int kMaxSide = 720;  // posters are scaled down to fit this square
    // The image provider's ids for posters begin with this.
    static constexpr auto kProviderPrefix = "poster/";

    struct Options {
        Clock* clock = nullptr;
        FetchContent fetch;                          // service URLs
        std::function<QUrl(const QString&)> resolve;  // "/api/…" paths made absolute
        QString cacheDir;                            // the disk cache; empty: memory only
        int timeoutMs = 5000;                        // from the start of decoding to the frame
        int fetchTimeoutMs = 30000;                  // for downloading the video
        int memoryEntries = 32;
        int diskEntries = 200;
    };
    // JPEG bytes, empty when there is no poster.
    using Done = std::function<void(const QByteArray& jpeg)>;

    explicit VideoPosters(Options options, QObject* parent = nullptr);
    ~VideoPosters() override;

    // The image address of the poster of a video given as the view's `data` (inline Base64, or a
    // URL) and `url`; "" when there is nothing to capture. Cheap: no capture starts before the
    // address is loaded.
    Q_INVOKABLE QString posterSource(const QString& data, const QString& url);

    // The poster of a token from posterSource (the part after the prefix). `done` runs once, on
    // the GUI thread, while `context` lives.
    void poster(const QString& token, QObject* context, Done done);
    // The same for a source as posterSource reads it.
    void posterOf(const QString& data, const QString& url, QObject* context, Done done);

    // The file name of a source's poster in the disk cache (without ".jpg").
    static QString cacheKey(const QString& source);
    // The frame as a poster: scaled down to fit kMaxSide, JPEG of quality kJpegQuality; empty
    // when the frame cannot be converted.
    static QByteArray encode(const QVideoFrame& frame);

    // Captures started so far (each decodes a video once).
    int capturesStarted() const { return m_capturesStarted; }

private:
    struct Entry {
        QString source;
        QString key;  // known after the first lookup
    };
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        Done done;
    };
    struct Capture {
        QString token;
        quint64 generation = 0;
        QMediaPlayer* player = nullptr;
        QString tempFile;
        QVideoFrame last;
        quint64 timer = 0;
        bool grabbed = false;
    };

    QString tokenOf(const QString& source);
    void lookedUp(const QString& token, const QString& key, const QByteArray& jpeg);
    void pump();
    void startCapture(const QString& token);
    void play(const QUrl& media);
    void frameArrived(const QVideoFrame& frame);
    void grab(const QVideoFrame& frame);
    void encoded(quint64 generation, const QByteArray& jpeg);
    void fail(quint64 generation, const QString& reason);
    void endCapture();
    void finish(const QString& token, const QByteArray& jpeg);
    void storeOnDisk(const QString& key, const QByteArray& jpeg);
    // Runs `work` on the pool and `then` with its result on the GUI thread while this lives.
    template <typename Work, typename Then>
    void offThread(Work work, Then then);

    Options m_o;
    QHash<QString, Entry> m_entries;         // token → source
    QHash<QString, QString> m_tokens;        // source → token
    QCache<QString, QByteArray> m_memory;    // key → JPEG
    QSet<QString> m_failed;                  // tokens without a poster this session
    QHash<QString, QList<Waiter>> m_waiters; // tokens being looked up or captured
    std::deque<QString> m_queue;             // tokens waiting for a capture
    Capture m_current;
    bool m_busy = false;
    quint64 m_generation = 0;
    int m_capturesStarted = 0;
};

}  // namespace lumova
