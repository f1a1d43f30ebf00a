#pragma once

#include "ArchiveRules.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <atomic>

class QIODevice;

namespace lumova::preview {

// One file inside an archive.
struct ArchiveEntry {
    QString path;            // normalizedEntryPath of the stored name
    qint64 size = 0;         // declared uncompressed size; 0 when not recorded (never trusted)
    bool encrypted = false;
    int index = -1;          // position among all of the archive's headers
};

// Why reading an archive failed.
enum class ArchiveFailure {
    None,
    NeedsPassword,      // encrypted and no password given
    WrongPassword,      // a password was given and did not open it (or the data is damaged)
    UnsupportedCrypto,  // encrypted in a way this library cannot decrypt (7z, RAR)
    Cancelled,
    NotFound,           // the entry asked for is not (or no longer) in the archive
    Other,
};

// Where the archive is: a local file, or bytes in memory (tests, fuzzing).
struct ArchiveSource {
    QString path;
    QByteArrayView memory;
    QString displayName;   // the archive's own name (names the member of a lone .gz); path's name by default
};

struct ArchiveListing {
    QList<ArchiveEntry> entries;   // regular files that are not hidden, in archive order
    int hiddenCount = 0;           // files left out as hidden
    int otherCount = 0;            // folders, symbolic links, devices: never listed
    bool truncated = false;        // stopped after kArchiveMaxEntries headers
    bool encrypted = false;        // some entry is encrypted
    bool loneMember = false;       // a compressed file that is no archive: one member
    QString format;                // the library's name for the format ("ZIP 2.0 (deflation)", …)
    ArchiveFailure failure = ArchiveFailure::None;
    QString error;                 // displayable, set with every failure but Cancelled
};

struct ArchiveExtraction {
    qint64 written = 0;            // bytes written to the output
    qint64 declaredSize = 0;
    bool capped = false;           // more data than the cap: output holds exactly `cap` bytes
    ArchiveFailure failure = ArchiveFailure::None;
    QString error;
};

struct ArchiveReadOptions {
    QString password;                        // empty: none
    int maxEntries = kArchiveMaxEntries;
    const std::atomic_bool* cancel = nullptr;
};

// libarchive behind a blocking, thread-safe interface: call it from a worker thread. Every call
// opens its own handle and closes it before returning. Formats: ZIP, 7z, RAR (4 and 5), TAR and
// its compressions, CPIO, ISO 9660, CAB, LHA, XAR, AR, and a lone gzip/bzip2/xz/… stream.
// Compressions run inside the process only (no external programs), and the mtree format (which
// names files on this machine) is not read.
class ArchiveReader {
public:
    // The archive's entries. With a password and encrypted entries, the password is checked on
    // the first encrypted file before the listing counts as opened.
    static ArchiveListing list(const ArchiveSource& source, const ArchiveReadOptions& options = {});

    // Streams entry `index` (as listed, with `expectedPath` as its path) into `out`, at most `cap`
    // bytes. Declared sizes are not trusted: the stream is cut at the cap whatever the header says.
    static ArchiveExtraction extract(const ArchiveSource& source, int index, const QString& expectedPath,
                                     QIODevice* out, qint64 cap, const ArchiveReadOptions& options = {});

    // Sorts by path in Chinese locale order (QCollator; numbers by value), stable.
    static void sortEntries(QList<ArchiveEntry>& entries);

    // The short format name for messages: "7z", "RAR", "ZIP", or the library's name.
    static QString shortFormatName(const QString& libraryFormat);
};

}  // namespace lumova::preview
