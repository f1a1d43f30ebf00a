/*
 * Builds archive bytes in memory for the archive tests by driving libarchive's writer, so each
 * test states its fixture as data. A list of FixtureEntry values describes the members, and
 * FixtureOptions picks the format, compression filter, writer options, passphrase and locale.
 * writeArchive sends every block libarchive produces through detail::appendTo into one QByteArray
 * and returns it. writeFile then puts such bytes on disk when a test needs a path instead of a
 * buffer.
 */
#pragma once

// Archives written in the test with libarchive's writer: no binary fixtures to keep in step.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

namespace lumova::test {

// One member to write; only File entries carry content, Dir and Symlink entries write just a
// header.
struct FixtureEntry {
    enum Type { File, Dir, Symlink };
    QByteArray name;            // raw bytes, exactly as stored
    QByteArray data;
    Type type = File;
    // Takes precedence over data when positive, so a large, highly compressible file can be
    // described without holding its bytes.
    qint64 zeros = 0;           // a file of this many zero bytes instead of `data`
    // Read only for Symlink entries, as the stored link target.
    QByteArray linkTarget;
};

struct FixtureOptions {
    const char* format = "zip";     // "zip", "pax", "gnutar", "7zip", "raw"
    const char* filter = nullptr;   // "gzip", "xz", "bzip2"
    const char* options = nullptr;  // e.g. "zip:encryption=aes256"
    QByteArray passphrase;
    // When true, writeArchive switches the calling thread to the C locale while writing, so raw
    // name bytes such as GB18030 go in as they are.
    bool plainLocale = false;       // write names under the "C" locale (no UTF-8 flag in ZIPs)
};

namespace detail {
// Write callback for archive_write_open: the client data is the output QByteArray. Reporting the
// full size as written keeps libarchive from retrying.
inline la_ssize_t appendTo(archive*, void* buffer, const void* data, size_t size) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(size));
    return la_ssize_t(size);
}
}  // namespace detail

// Writes the members in list order. The return values of the libarchive calls are not checked, so
// any failure shows up only in the returned bytes.
inline QByteArray writeArchive(const QList<FixtureEntry>& entries, const FixtureOptions& options = {}) {
    const locale_t plain = options.plainLocale ? newlocale(LC_ALL_MASK, "C", locale_t(nullptr)) : locale_t(nullptr);
    // uselocale only changes the current thread's locale, and the previous one is kept so it can
    // be restored after close.
    const locale_t previous = plain ? uselocale(plain) : locale_t(nullptr);
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, options.format);
    if (options.filter) archive_write_add_filter_by_name(a, options.filter);
    if (options.options) archive_write_set_options(a, options.options);
    if (!options.passphrase.isEmpty()) archive_write_set_passphrase(a, options.passphrase.constData());
    // A value of 1 stops libarchive from padding the last block, so the output ends where the
    // archive data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, detail::appendTo, nullptr);
    // Reused 1 MiB zero buffer. For zeros = 3 MiB there are three full writes; for 1.5 MiB the
    // second write is cut to qMin(left, size) = 0.5 MiB.
    const QByteArray zeroBlock(1 << 20, '\0');
    for (const FixtureEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.name.constData());
        // The same modification time for every entry on every run.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.type == FixtureEntry::Dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.type == FixtureEntry::Symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_copy_symlink(entry, e.linkTarget.constData());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size has to be in the entry before archive_write_header, which writes it into
            // the member header.
            archive_entry_set_size(entry, e.zeros > 0 ? e.zeros : e.data.size());
        }
        archive_write_header(a, entry);
        if (e.type == FixtureEntry::File) {
            if (e.zeros > 0) {
                for (qint64 left = e.zeros; left > 0; left -= zeroBlock.size())
                    archive_write_data(a, zeroBlock.constData(), size_t(qMin<qint64>(left, zeroBlock.size())));
            } else if (!e.data.isEmpty()) {
                archive_write_data(a, e.data.constData(), size_t(e.data.size()));
            }
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    // Restores the thread's previous locale only if it was switched, then frees the C locale
    // object.
    if (plain) {
        uselocale(previous);
        freelocale(plain);
    }
    return out;
}

// Truncates any existing file and reports true only if it opened and every byte was written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace lumova::test
