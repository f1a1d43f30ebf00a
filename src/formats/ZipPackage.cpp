/*
 * Opens an Office package held in memory with libzip, after two cheap checks: the total size and
 * the entry count that the end record declares. Oversized or entry-heavy files are therefore
 * refused before libzip reads them. The constructor maps each case-folded name to its index.
 * open() looks up a member, refuses one whose declared size already passes the cap, and returns a
 * ZipMemberStream that counts the inflated bytes as they come. read() drains such a stream into
 * one buffer.
 */
#include "formats/ZipPackage.h"

#include <zip.h>

#include <QtEndian>

namespace lumova::formats {

QString brokenPackageText() { return QStringLiteral("文档已损坏或不是有效的 Office 文件"); }

QString memberTooLargeText(const QString& member) {
    return QStringLiteral("文档中的 %1 解压后超过 %2 MiB，已停止读取（文件可能已损坏或是压缩炸弹）")
        .arg(member)
        .arg(kMaxPackageMemberBytes / (1024 * 1024));
}

QString cancelledText() { return QStringLiteral("已取消"); }

namespace {

// Leading slashes are stripped and the name is case-folded, so "/XL/Workbook.xml" and
// "xl/workbook.xml" find the same entry.
QString foldName(QString name) {
    while (name.startsWith(u'/')) name.remove(0, 1);
    return name.toCaseFolded();
}

quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint64 le64(const char* p) { return qFromLittleEndian<quint64>(p); }

}  // namespace

// Scans backwards from the last place a 22-byte end record could start, across at most a
// 65,535-byte trailing comment. Returns that record's entry count, or -1 when no record is found.
qint64 ZipPackage::declaredEntryCount(const QByteArray& bytes) {
    constexpr qsizetype eocdSize = 22;
    const qsizetype size = bytes.size();
    if (size < eocdSize) return -1;
    const char* data = bytes.constData();
    // The record sits at the end, followed by a comment of at most 65535 bytes.
    const qsizetype lowest = std::max<qsizetype>(0, size - eocdSize - 0xFFFF);
    for (qsizetype at = size - eocdSize; at >= lowest; --at) {
        if (data[at] != 'P' || le32(data + at) != 0x06054b50u) continue;
        const quint16 count = le16(data + at + 10);
        // A count of 0xFFFF sends the search to the ZIP64 end record. Without a locator, the
        // 16-bit value is taken as it is.
        if (count != 0xFFFF) return count;
        // ZIP64: the locator just before points at the ZIP64 end record.
        const qsizetype locator = at - 20;
        if (locator < 0 || le32(data + locator) != 0x07064b50u) return count;
        const quint64 record = le64(data + locator + 8);
        // The offset must leave room for the 56-byte ZIP64 record inside the buffer before its
        // count at offset 32 is read. Counts past the qint64 range are clamped.
        if (record > quint64(size - 56) || le32(data + record) != 0x06064b50u) return -1;
        const quint64 count64 = le64(data + record + 32);
        return count64 > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                     : qint64(count64);
    }
    return -1;
}

ZipPackage::ZipPackage(QByteArray bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() > kMaxDocumentBytes) {
        m_error = QStringLiteral("文档超过 %1 MiB，无法解析").arg(kMaxDocumentBytes / (1024 * 1024));
        return;
    }
    const qint64 declared = declaredEntryCount(m_bytes);
    if (declared < 0) {
        m_error = brokenPackageText();
        return;
    }
    if (declared > kMaxPackageEntries) {
        m_error = QStringLiteral("文档包含的条目过多（%1 个，上限 %2 个），已停止读取").arg(declared).arg(kMaxPackageEntries);
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not free the bytes, and m_bytes keeps them alive as long as m_zip
    // lives. The source is freed here only when opening fails, because on success the archive
    // takes it over.
    zip_source_t* source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source) {
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!m_zip) {
        m_error = brokenPackageText();
        return;
    }
    // The entry count is checked again from libzip's own view, since the declared count comes only
    // from the end record.
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0 || count > kMaxPackageEntries) {
        zip_discard(m_zip);
        m_zip = nullptr;
        m_error = brokenPackageText();
        return;
    }
    m_names.reserve(count);
    m_index.reserve(count);
    // m_names keeps every entry by position, with unnamed ones as empty strings; only named
    // entries go into the lookup.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString text = name ? QString::fromUtf8(name) : QString();
        m_names.append(text);
        if (!text.isEmpty()) m_index.insert(foldName(text), i);   // a later duplicate wins, as in readers
    }
}

ZipPackage::~ZipPackage() {
    if (m_zip) zip_discard(m_zip);
}

qint64 ZipPackage::indexOf(const QString& name) const { return m_index.value(foldName(name), -1); }

std::unique_ptr<ZipMemberStream> ZipPackage::open(const QString& name, QString* error, qint64 maxBytes,
                                                  const std::atomic_bool* cancel) const {
    // error may be null, and every failure returns an empty pointer.
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return std::unique_ptr<ZipMemberStream>();
    };
    if (!m_zip) return fail(m_error);
    const qint64 index = indexOf(name);
    if (index < 0) return fail(QStringLiteral("文档中缺少 %1").arg(name));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The declared size is only a hint (the stream below counts what really comes out), but a
    // member that admits to being too large is refused without inflating anything.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > zip_uint64_t(maxBytes))
        return fail(memberTooLargeText(name));
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        // Encrypted members get their own message; any other open failure reads as a broken
        // package.
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            return fail(QStringLiteral("文档已加密，无法读取 %1").arg(name));
        return fail(brokenPackageText());
    }
    return std::unique_ptr<ZipMemberStream>(new ZipMemberStream(file, name, maxBytes, cancel));
}

// Reads in 256 KiB chunks until a chunk comes back empty. End, error and cancellation all give
// empty chunks, so failed() decides the outcome, and on failure the partial bytes are discarded.
ZipPackage::Member ZipPackage::read(const QString& name, qint64 maxBytes, const std::atomic_bool* cancel) const {
    Member member;
    std::unique_ptr<ZipMemberStream> stream = open(name, &member.error, maxBytes, cancel);
    if (!stream) return member;
    for (;;) {
        const QByteArray chunk = stream->read(256 * 1024);
        if (chunk.isEmpty()) break;
        member.bytes += chunk;
    }
    if (stream->failed()) {
        member.error = stream->error();
        member.bytes.clear();
    }
    return member;
}

ZipMemberStream::ZipMemberStream(::zip_file* file, QString name, qint64 maxBytes, const std::atomic_bool* cancel)
    : m_file(file), m_name(std::move(name)), m_max(maxBytes), m_cancel(cancel) {}

ZipMemberStream::~ZipMemberStream() { zip_fclose(m_file); }

// Returns an empty array at the end, on error or on cancellation; callers tell these apart with
// failed(). Cancellation is checked once per call.
QByteArray ZipMemberStream::read(qint64 chunk) {
    if (m_ended || failed()) return {};
    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
        m_error = cancelledText();
        return {};
    }
    // One byte more than the cap allows tells a member of exactly the cap from a larger one.
    const qint64 room = m_max - m_total + 1;
    // With a cap of 10 and nothing read yet, up to 11 bytes are asked for. If 11 arrive, m_total
    // passes the cap and the read fails; exactly 10 followed by a zero-byte read ends cleanly.
    QByteArray buffer(std::min(chunk, room), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(m_file, buffer.data(), zip_uint64_t(buffer.size()));
    if (n < 0) {
        m_error = brokenPackageText();
        return {};
    }
    if (n == 0) {
        m_ended = true;
        return {};
    }
    m_total += n;
    if (m_total > m_max) {
        m_error = memberTooLargeText(m_name);
        return {};
    }
    buffer.truncate(n);
    return buffer;
}

}  // namespace lumova::formats
