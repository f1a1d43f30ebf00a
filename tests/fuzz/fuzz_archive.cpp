// The archive reader on any bytes: list (optionally with a password given on a first line
// "password:P"), then stream the first listed entry under a small cap. Checks that the listing
// stays under the entry cap, that no listed path could climb out of a folder or name a root, and
// that extraction never writes past its cap.
#include "FuzzSupport.h"
#include "preview/archive/ArchiveReader.h"

#include <QBuffer>
#include <cstdlib>

using namespace lumova::preview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArrayView input = lumova::fuzz::bytes(data, size);
    ArchiveReadOptions options;
    if (input.startsWith("password:")) {
        const qsizetype nl = input.indexOf('\n');
        if (nl > 0 && nl < 64) {
            options.password = QString::fromUtf8(input.sliced(9, nl - 9));
            input = input.sliced(nl + 1);
        }
    }
    const ArchiveSource source{{}, input, QStringLiteral("fuzz.tar.gz")};
    const ArchiveListing listing = ArchiveReader::list(source, options);
    if (listing.entries.size() > kArchiveMaxEntries) abort();
    if (listing.failure != ArchiveFailure::None && listing.failure != ArchiveFailure::Cancelled &&
        listing.error.isEmpty() && listing.failure != ArchiveFailure::NeedsPassword)
        abort();
    for (const ArchiveEntry& entry : listing.entries) {
        const QString& p = entry.path;
        if (p.isEmpty() || p.startsWith(u'/') || p.contains(u'\\') || p.contains(u'\0')) abort();
        if (p == u".." || p.startsWith(QLatin1String("../")) || p.contains(QLatin1String("/../")) ||
            p.endsWith(QLatin1String("/.."))) abort();
        if (isHiddenEntryPath(p)) abort();
    }
    if (!listing.entries.isEmpty()) {
        constexpr qint64 cap = 256 * 1024;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const ArchiveEntry& first = listing.entries.first();
        const ArchiveExtraction x = ArchiveReader::extract(source, first.index, first.path, &out, cap, options);
        if (x.written > cap || out.data().size() != x.written) abort();
    }
    return 0;
}
