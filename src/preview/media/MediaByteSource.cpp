/*
 * Implements the windowed reading shared by every byte source. read() clamps a request, answers it
 * from the one cached window when the request lies wholly inside it, and otherwise asks the
 * subclass's fetch() for at least a window and keeps that reply as the new cache. The span, file
 * and range sources differ only in fetch() and in the window sizes they pass up.
 */
#include "preview/media/MediaByteSource.h"

#include <algorithm>

namespace lumova::preview {

MediaByteSource::MediaByteSource(qint64 size, qint64 window, qint64 farWindow)
    : m_window(std::max<qint64>(window, 0)), m_farWindow(std::max<qint64>(farWindow, 0)) {
    setSize(size);
}

QByteArray MediaByteSource::read(qint64 offset, qint64 length) {
    if (offset < 0 || offset >= m_size || length <= 0) return {};
    // Clamped to the source's end and to kMaxRead: with a size of 100, read(90, 50) asks for 10
    // bytes.
    length = std::min({length, m_size - offset, kMaxRead});
    // Cache hit: the whole clamped range lies inside the last window, so no fetch is made.
    if (offset >= m_cacheOffset && offset - m_cacheOffset <= m_cache.size() &&
        length <= m_cache.size() - (offset - m_cacheOffset))
        return m_cache.mid(offset - m_cacheOffset, length);
    const qint64 cacheEnd = m_cacheOffset + m_cache.size();
    // A request that starts at or after the window's end and less than one window past it counts
    // as following on. With 16 KiB windows and a cache of 0…16384, offset 20000 fetches 16 KiB,
    // while offset 1,000,000 takes the far window.
    const bool followsOn = offset >= cacheEnd && offset - cacheEnd < m_window;
    const qint64 window = followsOn ? m_window : m_farWindow;
    const qint64 take = std::min(std::max(length, window), m_size - offset);
    QByteArray bytes = fetch(offset, take);
    ++m_reads;
    m_bytesRead += bytes.size();
    if (bytes.size() > take) bytes.truncate(take);   // a reader that answered more than asked
    // A window of 0, as the span source uses, never caches, so every read goes to fetch().
    if (window == 0) return bytes;
    m_cacheOffset = offset;
    m_cache = bytes;
    return bytes.left(length);
}

MediaSpanSource::MediaSpanSource(QByteArrayView bytes) : MediaByteSource(bytes.size(), 0, 0), m_bytes(bytes) {}

QByteArray MediaSpanSource::fetch(qint64 offset, qint64 length) {
    return QByteArray::fromRawData(m_bytes.data() + offset, length);
}

// Files take 16 KiB windows when reads follow on and 512 bytes after a jump. Sequential devices
// are refused because fetch() seeks.
MediaFileSource::MediaFileSource(const QString& path) : MediaByteSource(0, 16 * 1024, 512), m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || m_file.isSequential()) {
        m_error = m_file.errorString();
        if (m_error.isEmpty()) m_error = QStringLiteral("not a regular file");
        m_file.close();
        return;
    }
    setSize(m_file.size());
}

QByteArray MediaFileSource::fetch(qint64 offset, qint64 length) {
    if (!m_file.isOpen() || !m_file.seek(offset)) return {};
    return m_file.read(length);
}

MediaRangeSource::MediaRangeSource(qint64 totalSize, Fetch fetch, qint64 window)
    : MediaByteSource(totalSize, window, window), m_fetch(std::move(fetch)) {}

QByteArray MediaRangeSource::fetch(qint64 offset, qint64 length) {
    return m_fetch ? m_fetch(offset, length) : QByteArray();
}

}  // namespace lumova::preview
