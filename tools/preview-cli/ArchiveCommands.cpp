// archive-list FILE [--password P] [--summary]
//                          the archive browser's listing as JSON: the visible entries (hidden
//                          ones left out) sorted as the browser sorts them, with timings
// archive-extract FILE ENTRY --out PATH [--password P] [--cap BYTES]
//                          one entry (its path as archive-list prints it) streamed into PATH

#include "CommandRegistry.h"

#include "preview/archive/ArchiveReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace lumova::inspect {
namespace {

using namespace preview;

// Maps each failure to the name printed in "failure"; UnsupportedCrypto prints as
// "unsupportedEncryption", and an unlisted value falls through to an empty string.
QString failureName(ArchiveFailure failure) {
    switch (failure) {
    case ArchiveFailure::None: return QStringLiteral("none");
    case ArchiveFailure::NeedsPassword: return QStringLiteral("needsPassword");
    case ArchiveFailure::WrongPassword: return QStringLiteral("wrongPassword");
    case ArchiveFailure::UnsupportedCrypto: return QStringLiteral("unsupportedEncryption");
    case ArchiveFailure::Cancelled: return QStringLiteral("cancelled");
    case ArchiveFailure::NotFound: return QStringLiteral("notFound");
    case ArchiveFailure::Other: return QStringLiteral("error");
    }
    return {};
}

// Takes "--name VALUE" out of args; "" when absent.
QString takeOption(QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    // A trailing "--password" with no value stays in args: for "f --password" the argument count
    // becomes 2, and the caller shows usage.
    if (at < 0 || at + 1 >= args.size()) return {};
    const QString value = args.at(at + 1);
    // Only the first occurrence is taken, so a repeated option leaves its second copy behind as
    // extra arguments.
    args.remove(at, 2);
    return value;
}

int listCommand(QStringList args, QTextStream& out, QTextStream& err) {
    ArchiveReadOptions options;
    options.password = takeOption(args, QStringLiteral("--password"));
    // Every --summary is removed, so repeating it does no harm.
    const bool summary = args.removeAll(QStringLiteral("--summary")) > 0;
    if (args.size() != 1) {
        err << "usage: lumova-inspect archive-list FILE [--password P] [--summary]\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    ArchiveListing listing = ArchiveReader::list(ArchiveSource{args.first(), {}, {}}, options);
    // One running timer measures both phases, and the sort time is the total minus the listing
    // time.
    const qint64 listNs = timer.nsecsElapsed();
    ArchiveReader::sortEntries(listing.entries);
    const qint64 sortNs = timer.nsecsElapsed() - listNs;

    QJsonObject o;
    o.insert("file", args.first());
    o.insert("format", listing.format);
    o.insert("count", int(listing.entries.size()));
    o.insert("hidden", listing.hiddenCount);
    o.insert("notFiles", listing.otherCount);
    o.insert("truncated", listing.truncated);
    o.insert("encrypted", listing.encrypted);
    o.insert("loneMember", listing.loneMember);
    o.insert("failure", failureName(listing.failure));
    if (!listing.error.isEmpty()) o.insert("error", listing.error);
    // Nanoseconds are cut to whole microseconds before dividing, so 1234567 ns prints as 1.234 ms.
    o.insert("listMs", double(listNs / 1000) / 1000.0);
    o.insert("sortMs", double(sortNs / 1000) / 1000.0);
    // --summary keeps the counts and timings but leaves out the array of entries.
    if (!summary) {
        QJsonArray entries;
        for (const ArchiveEntry& entry : std::as_const(listing.entries))
            entries.append(QJsonObject{{"name", entry.path}, {"size", double(entry.size)},
                                       {"encrypted", entry.encrypted}});
        o.insert("entries", entries);
    }
    out << jsonLine(o) << '\n';
    // The JSON line is printed even on failure; only the exit code, 1, tells the caller.
    return listing.failure == ArchiveFailure::None ? 0 : 1;
}

int extractCommand(QStringList args, QTextStream& out, QTextStream& err) {
    ArchiveReadOptions options;
    options.password = takeOption(args, QStringLiteral("--password"));
    const QString target = takeOption(args, QStringLiteral("--out"));
    const QString capText = takeOption(args, QStringLiteral("--cap"));
    bool capOk = true;
    // Without --cap the default download cap applies; "--cap abc" or "--cap 0" fails the check
    // below and shows usage.
    const qint64 cap = capText.isEmpty() ? kArchiveDefaultDownloadCap : capText.toLongLong(&capOk);
    if (args.size() != 2 || target.isEmpty() || !capOk || cap <= 0) {
        err << "usage: lumova-inspect archive-extract FILE ENTRY --out PATH [--password P] [--cap BYTES]\n";
        return 2;
    }
    const ArchiveSource source{args.at(0), {}, {}};
    // The entry is looked up in a fresh listing first, because extraction needs its index as well
    // as its path.
    const ArchiveListing listing = ArchiveReader::list(source, options);
    if (listing.failure != ArchiveFailure::None) {
        err << "lumova-inspect: " << (listing.error.isEmpty() ? failureName(listing.failure) : listing.error) << '\n';
        return 1;
    }
    // The normalized argument is compared for exact equality with the listed paths, and the first
    // match is used.
    const QString wanted = normalizedEntryPath(args.at(1));
    const auto found = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [&](const ArchiveEntry& e) { return e.path == wanted; });
    if (found == listing.entries.end()) {
        err << "lumova-inspect: 压缩包内未找到该文件: " << args.at(1) << '\n';
        return 1;
    }
    QFile file(target);
    // Truncate empties any existing file at PATH before anything is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err << "lumova-inspect: cannot write " << target << ": " << file.errorString() << '\n';
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const ArchiveExtraction x = ArchiveReader::extract(source, found->index, found->path, &file, cap, options);
    // The file is closed before the checks below so that a failed or capped output can be removed.
    file.close();
    QJsonObject o{{"entry", found->path}, {"out", target}, {"written", double(x.written)},
                  {"declaredSize", double(x.declaredSize)}, {"capped", x.capped},
                  {"failure", failureName(x.failure)}, {"ms", double(timer.nsecsElapsed() / 1000) / 1000.0}};
    if (!x.error.isEmpty()) o.insert("error", x.error);
    out << jsonLine(o) << '\n';
    // A capped extraction counts as a failure: the partial file is deleted and the exit code is 1,
    // although the JSON line has already been printed.
    if (x.failure != ArchiveFailure::None || x.capped) {
        file.remove();
        if (x.capped) err << "lumova-inspect: stopped at the cap of " << cap << " bytes\n";
        return 1;
    }
    return 0;
}

}  // namespace

LUMOVA_INSPECT_COMMAND(archive_list, {
    .name = "archive-list",
    .usage = "archive-list FILE [--password P] [--summary]",
    .summary = "the archive browser's entries (hidden ones left out, sorted) as JSON",
    .run = [](const QStringList& args, QTextStream& out, QTextStream& err) { return listCommand(args, out, err); },
})

LUMOVA_INSPECT_COMMAND(archive_extract, {
    .name = "archive-extract",
    .usage = "archive-extract FILE ENTRY --out PATH [--password P] [--cap BYTES]",
    .summary = "streams one archive entry into PATH, stopping at the cap",
    .run = [](const QStringList& args, QTextStream& out, QTextStream& err) { return extractCommand(args, out, err); },
})

}  // namespace lumova::inspect
