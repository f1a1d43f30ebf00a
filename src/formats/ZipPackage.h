#pragma once

// A ZIP package (OOXML, ODF, any ZIP) read from memory through libzip, without extracting it:
// members are inflated on demand, a chunk at a time, and never beyond a cap, so a small file that
// inflates to gigabytes stops at the cap with an error instead of filling memory.
//
// The entry count is read from the end-of-central-directory record and checked before libzip
// builds its directory. Member names compare case-insensitively, as OOXML packages require.
// Not thread-safe: use one package per thread (opening another over the same bytes is cheap).

#include "formats/DocumentText.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

struct zip;
struct zip_file;

namespace lumova::formats {

inline constexpr qint64 kMaxPackageEntries = 50000;

// User-facing failure texts shared by the package readers.
QString brokenPackageText();                       // not a ZIP, or a damaged one
QString memberTooLargeText(const QString& member); // inflated beyond the cap
QString cancelledText();

class ZipMemberStream;

class ZipPackage {
public:
    // Opens the package held in `bytes` (shared, not copied). Check isOpen() and error().
    explicit ZipPackage(QByteArray bytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    QString error() const { return m_error; }

    qint64 entryCount() const { return m_names.size(); }
    // Entry names in directory order.
    const QStringList& entryNames() const { return m_names; }
    // The index of a member by name (case-insensitive, a leading "/" ignored), -1 when absent.
    qint64 indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }

    struct Member {
        QByteArray bytes;
        QString error;   // non-empty: missing, damaged, over the cap or cancelled
        bool ok() const { return error.isEmpty(); }
    };
    // A whole member, inflated up to `maxBytes`.
    Member read(const QString& name, qint64 maxBytes = kMaxPackageMemberBytes,
                const std::atomic_bool* cancel = nullptr) const;
    // A member read a chunk at a time (nullptr when absent or unreadable; `error` says why).
    std::unique_ptr<ZipMemberStream> open(const QString& name, QString* error,
                                          qint64 maxBytes = kMaxPackageMemberBytes,
                                          const std::atomic_bool* cancel = nullptr) const;

    // The number of entries the end-of-central-directory record declares (ZIP64 included), or
    // -1 when there is none.
    static qint64 declaredEntryCount(const QByteArray& bytes);

private:
    QByteArray m_bytes;
    ::zip* m_zip = nullptr;
    QString m_error;
    QStringList m_names;
    QHash<QString, qint64> m_index;   // folded name -> index
};

// One member being inflated. read() answers the next chunk; an empty chunk with failed() false
// is the end of the member.
class ZipMemberStream {
public:
    ~ZipMemberStream();
    ZipMemberStream(const ZipMemberStream&) = delete;
    ZipMemberStream& operator=(const ZipMemberStream&) = delete;

    QByteArray read(qint64 chunk = 64 * 1024);
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    qint64 bytesRead() const { return m_total; }
    const QString& name() const { return m_name; }

private:
    friend class ZipPackage;
    ZipMemberStream(::zip_file* file, QString name, qint64 maxBytes, const std::atomic_bool* cancel);
    ::zip_file* m_file;
    QString m_name;
    qint64 m_max;
    qint64 m_total = 0;
    const std::atomic_bool* m_cancel;
    QString m_error;
    bool m_ended = false;
};

}  // namespace lumova::formats
