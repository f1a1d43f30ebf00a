/*
 * Wraps libarchive for the archive browser: each call opens a fresh reader through openArchive,
 * walks the headers in order, and frees the handle when the ArchivePtr leaves scope. list collects
 * regular, non-hidden files with their header position and tracks encryption, reading the first
 * encrypted file's data when a password is given; extract walks the headers again up to that
 * position, checks the path still matches, and streams the data into a QIODevice up to a cap.
 * Every library error passes through classifyFailure, so callers see NeedsPassword, WrongPassword,
 * UnsupportedCrypto, NotFound or Other. A shared atomic flag is polled between headers and between
 * data blocks for cancellation.
 */
#include "ArchiveReader.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <clocale>
#include <locale.h>
#include <memory>
#include <numeric>

namespace lumova::preview {

namespace {

// Block size for the file reader and for the data buffers in probeData and extract.
constexpr size_t kBlockBytes = 64 * 1024;

// The library converts names between the archive's charset and the thread's locale. Under the
// "C" locale names in UTF-8 come out as "?": read under a UTF-8 character type on this thread
// while a handle is in use, whatever the process locale.
class Utf8CharacterType {
public:
    // The locale is created once per process and shared by every thread; C.UTF-8 is tried first,
    // then en_US.UTF-8. When neither exists the thread keeps its own locale and m_previous stays
    // null, so the destructor restores nothing.
    Utf8CharacterType() {
        static const locale_t utf8 = [] {
            locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
            return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        }();
        // uselocale returns the thread's previous locale, which the destructor puts back, so the
        // switch lasts exactly as long as this object.
        if (utf8) m_previous = uselocale(utf8);
    }
    ~Utf8CharacterType() {
        if (m_previous) uselocale(m_previous);
    }
    Utf8CharacterType(const Utf8CharacterType&) = delete;
    Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

// archive_read_free also closes the handle, so every early return in list and extract releases it.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// A null flag means the read cannot be cancelled; the flag carries no other data, so a relaxed
// load is used.
bool cancelled(const ArchiveReadOptions& options) {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// The library's message for the handle's last error, or empty when it has none, which callers
// replace with their own text.
QString libraryError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QString();
}

// A reader for the formats and compressions we accept; nullptr with `error` set on failure.
ArchivePtr openArchive(const ArchiveSource& source, const QString& password, QString& error) {
    // archive_read_new returns null only when the handle cannot be allocated.
    ArchivePtr a(archive_read_new());
    if (!a) {
        error = QStringLiteral("压缩包解析库加载失败");
        return nullptr;
    }
    archive* r = a.get();
    // In-process decompressors only: support_filter_all would also run external programs.
    archive_read_support_filter_gzip(r);
    archive_read_support_filter_bzip2(r);
    archive_read_support_filter_xz(r);
    archive_read_support_filter_lzma(r);
    archive_read_support_filter_lzip(r);
    archive_read_support_filter_zstd(r);
    archive_read_support_filter_lz4(r);
    archive_read_support_filter_compress(r);
    // Every archive format but mtree, whose entries name files on this machine.
    archive_read_support_format_7zip(r);
    archive_read_support_format_ar(r);
    archive_read_support_format_cab(r);
    archive_read_support_format_cpio(r);
    archive_read_support_format_empty(r);
    archive_read_support_format_iso9660(r);
    archive_read_support_format_lha(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
    archive_read_support_format_tar(r);
    archive_read_support_format_xar(r);
    archive_read_support_format_zip(r);
    archive_read_support_format_raw(r);
    // The passphrase is registered before opening, as UTF-8, so the library can try it on each
    // encrypted entry it meets.
    if (!password.isEmpty()) archive_read_add_passphrase(r, password.toUtf8().constData());
    int status;
    // A non-empty path takes precedence over memory; memory is read in place, so its bytes must
    // stay alive until the handle is freed.
    if (!source.path.isEmpty())
        status = archive_read_open_filename(r, QFile::encodeName(source.path).constData(), kBlockBytes);
    else
        status = archive_read_open_memory(r, source.memory.data(), size_t(source.memory.size()));
    // Some failures leave no library message, hence the generic fallback.
    if (status != ARCHIVE_OK) {
        error = libraryError(r);
        if (error.isEmpty()) error = QStringLiteral("压缩包解析失败");
        return nullptr;
    }
    return a;
}

QString entryRawPath(archive_entry* entry) {
    // The multibyte name goes through decodeEntryName (UTF-8 when valid, otherwise decodeText);
    // the UTF-8 and wide forms are fallbacks. An empty result is counted as hidden by list.
    if (const char* mbs = archive_entry_pathname(entry)) return decodeEntryName(QByteArrayView(mbs));
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) return QString::fromWCharArray(wide);
    return {};
}

QString displayNameOf(const ArchiveSource& source) {
    if (!source.displayName.isEmpty()) return source.displayName;
    return QFileInfo(source.path).fileName();
}

// The raw format is chosen when no archive format recognised the data, so the whole decompressed
// stream is a single member.
bool isLoneStream(archive* a) {
    return archive_format(a) == ARCHIVE_FORMAT_RAW;
}

bool hasCompression(archive* a) {
    // True when any filter other than "none" is active; a raw stream without one is an unknown
    // file, which list rejects.
    for (int i = 0; i < archive_filter_count(a); ++i)
        if (archive_filter_code(a, i) != ARCHIVE_FILTER_NONE) return true;
    return false;
}

bool cannotDecrypt(const QString& format) {
    const QString shortName = ArchiveReader::shortFormatName(format);
    return shortName == u"7z" || shortName == u"RAR";
}

// Sorts an error out as the password flow sees it.
void classifyFailure(ArchiveFailure& failure, QString& error, const QString& message, const QString& format,
                     bool encrypted, const QString& password, bool atExtraction) {
    // Order matters. Example: a failure whose message matches the password words, with password
    // "x", on 7z or RAR gives UnsupportedCrypto; on ZIP it gives WrongPassword; with no password
    // it gives NeedsPassword. A non-password error while listing with a password still counts as
    // WrongPassword, since a wrong key and damaged data look alike there; at extraction it stays
    // Other and keeps the library's message.
    const bool aboutPassword = encrypted || isArchivePasswordMessage(message, atExtraction);
    if (aboutPassword && cannotDecrypt(format) && !password.isEmpty()) {
        failure = ArchiveFailure::UnsupportedCrypto;
        error = archiveUnsupportedEncryptionText(ArchiveReader::shortFormatName(format));
    } else if (!password.isEmpty() && aboutPassword) {
        failure = ArchiveFailure::WrongPassword;
        error = QStringLiteral("密码错误或压缩包已损坏");
    } else if (aboutPassword) {
        failure = ArchiveFailure::NeedsPassword;
        error = atExtraction ? QStringLiteral("该压缩包可能需要密码，请输入密码后重试")
                             : QStringLiteral("该压缩包需要密码，请输入密码后重试");
    } else if (!password.isEmpty() && !atExtraction) {
        failure = ArchiveFailure::WrongPassword;
        error = QStringLiteral("密码错误或压缩包已损坏");
    } else {
        failure = ArchiveFailure::Other;
        error = message.isEmpty() ? QStringLiteral("压缩包解析失败") : message;
    }
}

// Reads the start of the current entry's data: the library checks the password there (ZIP's
// traditional encryption checks only one byte of it, so a wrong password passes 1 time in 256;
// reading on, up to 1 MiB, lets the inflater or the CRC catch those).
bool probeData(archive* a, const ArchiveReadOptions& options) {
    // Stops at 1 MiB, at the end of the data, or on cancel; only a negative read fails. A cancel
    // here returns true, and list's loop sees the flag before its next header.
    std::unique_ptr<char[]> buffer(new char[kBlockBytes]);
    for (qint64 read = 0; read < 1024 * 1024 && !cancelled(options);) {
        const la_ssize_t n = archive_read_data(a, buffer.get(), kBlockBytes);
        if (n < 0) return false;
        if (n == 0) break;
        read += n;
    }
    return true;
}

}  // namespace

QString ArchiveReader::shortFormatName(const QString& libraryFormat) {
    if (libraryFormat.startsWith(QLatin1String("7-Zip"), Qt::CaseInsensitive)) return QStringLiteral("7z");
    if (libraryFormat.startsWith(QLatin1String("RAR"), Qt::CaseInsensitive)) return QStringLiteral("RAR");
    if (libraryFormat.startsWith(QLatin1String("ZIP"), Qt::CaseInsensitive)) return QStringLiteral("ZIP");
    return libraryFormat;
}

ArchiveListing ArchiveReader::list(const ArchiveSource& source, const ArchiveReadOptions& options) {
    // Kept alive for the whole function, so every name conversion on this handle happens under the
    // UTF-8 character type.
    Utf8CharacterType utf8;
    ArchiveListing out;
    QString error;
    ArchivePtr a = openArchive(source, options.password, error);
    if (!a) {
        // An open failure has no format and no entry flags yet, so it can only be judged by the
        // message and whether a password was given.
        classifyFailure(out.failure, out.error, error, QString(), false, options.password, false);
        return out;
    }
    archive* r = a.get();
    bool passwordChecked = false;
    int headers = 0;
    for (;;) {
        if (cancelled(options)) {
            out.failure = ArchiveFailure::Cancelled;
            return out;
        }
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(r, &entry);
        if (status == ARCHIVE_EOF) break;
        // Checked after EOF, so an archive with exactly maxEntries headers is not marked
        // truncated. Example: with a cap of 3, three headers then EOF give a full listing; a
        // fourth header sets truncated.
        if (headers >= options.maxEntries) {
            out.truncated = true;   // there is at least one header more than the cap
            break;
        }
        // The format name is known only once a header has been read, and is recorded from the
        // first one.
        if (out.format.isEmpty() && archive_format_name(r)) out.format = QString::fromUtf8(archive_format_name(r));
        // ARCHIVE_WARN still yields a usable header; anything lower ends the listing, and the
        // entries gathered so far are dropped so a failed listing shows no files.
        if (status < ARCHIVE_WARN) {
            const bool encrypted = out.encrypted || archive_read_has_encrypted_entries(r) > 0;
            classifyFailure(out.failure, out.error, libraryError(r), out.format, encrypted, options.password, false);
            out.entries.clear();
            return out;
        }
        // Every header takes an index, including folders and hidden files, because extract counts
        // headers the same way to find an entry again.
        const int index = headers++;
        // A raw stream yields one synthetic entry named after the archive, with size 0 since it is
        // unknown, and the walk stops.
        if (isLoneStream(r)) {
            if (!hasCompression(r)) {
                out.failure = ArchiveFailure::Other;
                out.error = QStringLiteral("无法识别的压缩包格式");
                return out;
            }
            out.loneMember = true;
            out.entries.append({loneMemberName(displayNameOf(source)), 0, false, index});
            break;
        }
        const bool encrypted = archive_entry_is_encrypted(entry);
        out.encrypted = out.encrypted || encrypted;
        if (archive_entry_filetype(entry) != AE_IFREG) {
            ++out.otherCount;
            continue;
        }
        // Only the first encrypted regular file is probed. The data it reads is consumed; the next
        // header call skips whatever is left of that entry.
        if (encrypted && !options.password.isEmpty() && !passwordChecked) {
            passwordChecked = true;
            if (!probeData(r, options)) {
                classifyFailure(out.failure, out.error, libraryError(r), out.format, true, options.password, false);
                out.entries.clear();
                return out;
            }
        }
        const QString path = normalizedEntryPath(entryRawPath(entry));
        if (path.isEmpty() || isHiddenEntryPath(path)) {
            ++out.hiddenCount;
            continue;
        }
        // A declared size is clamped to zero or more; unset sizes count as 0.
        const qint64 size = archive_entry_size_is_set(entry) ? qMax<qint64>(0, archive_entry_size(entry)) : 0;
        out.entries.append({path, size, encrypted, index});
    }
    // Encryption may only be known once the headers have been read, so the handle is asked again
    // at the end.
    if (!out.encrypted && archive_read_has_encrypted_entries(r) > 0) out.encrypted = true;
    // Without a password, any encrypted entry turns the whole listing into NeedsPassword with no
    // entries, and the error is left empty.
    if (out.encrypted && options.password.isEmpty()) {
        out.failure = ArchiveFailure::NeedsPassword;
        out.error = QString();
        out.entries.clear();
    }
    return out;
}

ArchiveExtraction ArchiveReader::extract(const ArchiveSource& source, int index, const QString& expectedPath,
                                         QIODevice* out, qint64 cap, const ArchiveReadOptions& options) {
    Utf8CharacterType utf8;
    ArchiveExtraction result;
    QString error;
    // The archive is opened and walked again from the start, since the index is a header position
    // and is not seeked to directly.
    ArchivePtr a = openArchive(source, options.password, error);
    if (!a) {
        classifyFailure(result.failure, result.error, error, QString(), false, options.password, true);
        return result;
    }
    archive* r = a.get();
    archive_entry* entry = nullptr;
    QString format;
    for (int i = 0;; ++i) {
        if (cancelled(options)) {
            result.failure = ArchiveFailure::Cancelled;
            return result;
        }
        const int status = archive_read_next_header(r, &entry);
        if (archive_format_name(r)) format = QString::fromUtf8(archive_format_name(r));
        // Reaching EOF first, or passing the entry cap that bounds listing, means the entry cannot
        // be found.
        if (status == ARCHIVE_EOF || i > index || i >= options.maxEntries) {
            result.failure = ArchiveFailure::NotFound;
            result.error = QStringLiteral("压缩包内未找到该文件");
            return result;
        }
        if (status < ARCHIVE_WARN) {
            classifyFailure(result.failure, result.error, libraryError(r), format,
                            archive_read_has_encrypted_entries(r) > 0, options.password, true);
            return result;
        }
        if (i == index) break;
    }
    // The path is recomputed the way list built it; a mismatch means the archive no longer holds
    // the listed entry at that position.
    const bool lone = isLoneStream(r);
    const QString path = lone ? loneMemberName(displayNameOf(source)) : normalizedEntryPath(entryRawPath(entry));
    if (path != expectedPath || (!lone && archive_entry_filetype(entry) != AE_IFREG)) {
        result.failure = ArchiveFailure::NotFound;
        result.error = QStringLiteral("压缩包内未找到该文件");
        return result;
    }
    // The declared size is only reported; the copy below is bounded by the cap, not by this value.
    result.declaredSize = archive_entry_size_is_set(entry) ? qMax<qint64>(0, archive_entry_size(entry)) : 0;
    const bool encrypted = archive_entry_is_encrypted(entry);
    std::unique_ptr<char[]> buffer(new char[kBlockBytes]);
    for (;;) {
        if (cancelled(options)) {
            result.failure = ArchiveFailure::Cancelled;
            return result;
        }
        const la_ssize_t n = archive_read_data(r, buffer.get(), kBlockBytes);
        if (n == 0) break;
        if (n < 0) {
            classifyFailure(result.failure, result.error, libraryError(r), format, encrypted, options.password, true);
            return result;
        }
        // Example: with a cap of 100 KiB, 64 KiB already written and a 64 KiB block, 36 KiB is
        // written, capped is set and the loop ends, leaving exactly cap bytes. With a cap of 0,
        // nothing is written and capped is set on the first block.
        qint64 take = n;
        if (result.written + take > cap) {
            take = cap - result.written;
            result.capped = true;
        }
        // A short write ends with Other and the device's own message.
        if (take > 0 && out->write(buffer.get(), take) != take) {
            result.failure = ArchiveFailure::Other;
            result.error = QStringLiteral("写入临时文件失败：%1").arg(out->errorString());
            return result;
        }
        result.written += take;
        if (result.capped) break;
    }
    return result;
}

void ArchiveReader::sortEntries(QList<ArchiveEntry>& entries) {
    // Numeric mode orders "2.txt" before "10.txt".
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    // One key per entry, then byte comparisons: far cheaper than comparing through the collator.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(entries.size()));
    for (const ArchiveEntry& entry : entries) keys.push_back(collator.sortKey(entry.path));
    std::vector<int> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int c = keys[size_t(x)].compare(keys[size_t(y)]);
        // Equal collator keys fall back to a plain QString comparison, so the order is total;
        // entries are then moved into their sorted positions.
        return c != 0 ? c < 0 : entries[x].path < entries[y].path;
    });
    QList<ArchiveEntry> sorted;
    sorted.reserve(entries.size());
    for (int i : order) sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}

}  // namespace lumova::preview
