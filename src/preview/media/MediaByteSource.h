#pragma once

// Random access to a media file's bytes for the container inspectors: a span in memory, a local
// file read by seeking, or any reader of byte ranges (an HTTP Range fetcher on a worker thread).
// The inspectors ask for small pieces (headers of a few bytes, at most 64 KiB at once); sources
// that go to a medium read a window from each request on and keep the last one, so walking many
// small boxes costs one read rather than one per box. A request far from the last window (a jump
// over a large box) reads a smaller piece: a file of many large boxes costs a small read per box.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <functional>

namespace lumova::preview {

class MediaByteSource {
public:
    // The largest piece one read answers.
    static constexpr qint64 kMaxRead = 1 << 20;

    virtual ~MediaByteSource() = default;
    MediaByteSource(const MediaByteSource&) = delete;
    MediaByteSource& operator=(const MediaByteSource&) = delete;

    // Total size in bytes (0 for an empty or unreadable source).
    qint64 size() const { return m_size; }
    // Up to `length` bytes at `offset`: fewer at the end or when the medium fails, none outside
    // [0, size) or for a length <= 0. At most kMaxRead bytes.
    QByteArray read(qint64 offset, qint64 length);
    // True when [offset, offset + length) lies inside the source (no overflow for any values).
    bool contains(qint64 offset, qint64 length) const {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

    // Bytes and reads taken from the medium so far (for tools and benchmarks).
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 mediumReads() const { return m_reads; }

protected:
    // `window`: how much a read from the medium takes at least when it follows on from the last
    // window; `farWindow`: the same after a jump (0: exactly what is asked).
    MediaByteSource(qint64 size, qint64 window, qint64 farWindow);
    void setSize(qint64 size) { m_size = size < 0 ? 0 : size; }
    // Reads [offset, offset + length) from the medium; offset and length are inside the source.
    virtual QByteArray fetch(qint64 offset, qint64 length) = 0;

private:
    qint64 m_size = 0;
    qint64 m_window = 0;
    qint64 m_farWindow = 0;
    qint64 m_cacheOffset = 0;
    QByteArray m_cache;
    qint64 m_bytesRead = 0;
    qint64 m_reads = 0;
};

// Bytes in memory; answers slices without copying. The span must outlive the source.
class MediaSpanSource final : public MediaByteSource {
public:
    explicit MediaSpanSource(QByteArrayView bytes);

protected:
    QByteArray fetch(qint64 offset, qint64 length) override;

private:
    QByteArrayView m_bytes;
};

// A local file, read by seeking. An unreadable file is an empty source (see error()).
class MediaFileSource final : public MediaByteSource {
public:
    explicit MediaFileSource(const QString& path);
    const QString& error() const { return m_error; }

protected:
    QByteArray fetch(qint64 offset, qint64 length) override;

private:
    QFile m_file;
    QString m_error;
};

// Any reader of byte ranges, e.g. HTTP requests with "Range: bytes=offset-(offset+length-1)"
// whose total size came from the first reply's Content-Range. `fetch` may block (run the
// inspection on a worker) and answers the bytes it got (fewer, or none, on failure).
class MediaRangeSource final : public MediaByteSource {
public:
    using Fetch = std::function<QByteArray(qint64 offset, qint64 length)>;
    MediaRangeSource(qint64 totalSize, Fetch fetch, qint64 window = 64 * 1024);

protected:
    QByteArray fetch(qint64 offset, qint64 length) override;

private:
    Fetch m_fetch;
};

}  // namespace lumova::preview
