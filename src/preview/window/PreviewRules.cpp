/*
 * Holds the preview window's fixed rules, with no state: size thresholds and size text, routing
 * from name and MIME type, the body chosen from a set of flags, icon keys, copy names and the
 * program extensions. endsWithAny is the shared case-insensitive extension test behind routing,
 * size limits and executable detection.
 */
#include "PreviewRules.h"

#include <QFileInfo>
#include <QStringList>

namespace lumova::preview {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The dot is part of the match: "a.ZIP" matches "zip" but "myzip" does not.
bool endsWithAny(const QString& name, std::initializer_list<const char*> extensions) {
    for (const char* ext : extensions)
        if (name.endsWith(QLatin1Char('.') + QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

bool isLargeForPreview(const QString& name, qint64 size) {
    // A size of zero or less means unknown, so it never triggers the card.
    if (size <= 0) return false;
    if (size > 80 * kMiB) return true;
    // For example, a 30 MiB .docx is large, while a 30 MiB .pdf is not (its limit is 40 MiB).
    if (endsWithAny(name, {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pptm", "ppsx", "ppsm", "potx", "potm"}))
        return size > 20 * kMiB;
    if (endsWithAny(name, {"pdf"})) return size > 40 * kMiB;
    return false;
}

QString formatPreviewSize(qint64 bytes) {
    if (bytes <= 0) return {};
    if (bytes >= kMiB) {
        const double mib = double(bytes) / double(kMiB);
        // For example, 15.6 MiB gives "16 MB" and 3.46 MiB gives "3.5 MB".
        if (mib >= 10) return QString::number(qRound64(mib)) + QStringLiteral(" MB");
        return QString::number(mib, 'f', 1) + QStringLiteral(" MB");
    }
    // For example, 300 bytes round to 0 KiB and are shown as "1 KB"; 1536 bytes give "2 KB".
    return QString::number(qMax<qint64>(1, qRound64(double(bytes) / 1024.0))) + QStringLiteral(" KB");
}

PreviewRoute PreviewRoute::of(const QString& filename, const QString& mimeType) {
    // Image and PDF come from the MIME type alone. ZIP, other archives and HTML also match by
    // extension.
    const QString mime = mimeType.trimmed().toLower();
    PreviewRoute r;
    r.image = mime.startsWith(QLatin1String("image/"));
    r.pdf = mime == QLatin1String("application/pdf");
    r.zip = mime == QLatin1String("application/zip") || endsWithAny(filename, {"zip"});
    // Excluding ZIP keeps a file in at most one of the two archive routes.
    r.archive = !r.zip && endsWithAny(filename, {"rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "jar"});
    r.html = mime == QLatin1String("text/html") || endsWithAny(filename, {"htm", "html", "xhtml"});
    return r;
}

// Order is priority. The gallery beats everything, and the large card wins unless forced. Archives
// come before PDF and HTML, and HTML in source mode falls through to the loading and engine
// checks.
PreviewBody selectPreviewBody(const PreviewBodyInputs& in) {
    if (in.gallery) return PreviewBody::Gallery;
    if (in.large && !in.forced) return PreviewBody::LargeCard;
    if (in.route.zip && in.archiveReady) return PreviewBody::ZipBrowser;
    if (in.route.archive && in.archiveReady) return PreviewBody::ArchiveBrowser;
    if (in.route.zip) return PreviewBody::ZipLoading;
    if (in.route.archive) return PreviewBody::ArchiveLoading;
    if (in.route.pdf && in.hasData) return PreviewBody::InlinePdf;
    // When rendered HTML is neither ready nor in progress, the plain loading and content checks
    // below decide.
    if (in.route.html && !in.htmlSourceMode) {
        if (in.htmlRenderedReady) return PreviewBody::HtmlRendered;
        if (in.htmlRendering) return PreviewBody::Loading;
    }
    if (in.loading) return PreviewBody::Loading;
    if (in.hasContent) return PreviewBody::Engine;
    // Without content and not loading, the body still shows loading; Failed is never chosen here.
    return PreviewBody::Loading;
}

QString previewBodyName(PreviewBody body) {
    switch (body) {
    case PreviewBody::Gallery: return QStringLiteral("gallery");
    case PreviewBody::LargeCard: return QStringLiteral("large");
    case PreviewBody::ZipBrowser: return QStringLiteral("zip");
    case PreviewBody::ArchiveBrowser: return QStringLiteral("archive");
    case PreviewBody::ZipLoading: return QStringLiteral("zipLoading");
    case PreviewBody::ArchiveLoading: return QStringLiteral("archiveLoading");
    case PreviewBody::InlinePdf: return QStringLiteral("inlinePdf");
    case PreviewBody::HtmlRendered: return QStringLiteral("html");
    case PreviewBody::Loading: return QStringLiteral("loading");
    case PreviewBody::Engine: return QStringLiteral("engine");
    case PreviewBody::Failed: return QStringLiteral("failed");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("loading");
}

QString previewIconKind(const QString& filename) {
    // Only the last suffix counts: "a.tar.gz" gives "gz", hence "archive"; a name without a dot
    // gives "file".
    const QString ext = QFileInfo(filename).suffix().toLower();
    static const QList<QPair<QStringList, const char*>> kinds{
        {{"html", "htm"}, "html"},
        {{"pdf"}, "pdf"},
        {{"doc", "docx"}, "doc"},
        {{"xls", "xlsx"}, "xls"},
        {{"ppt", "pptx"}, "ppt"},
        {{"md"}, "md"},
        {{"txt"}, "txt"},
        {{"csv"}, "csv"},
        {{"json"}, "json"},
        {{"xml"}, "xml"},
        {{"png", "jpg", "jpeg", "gif", "webp"}, "image"},
        {{"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "jar"}, "archive"},
    };
    for (const auto& [extensions, kind] : kinds)
        if (extensions.contains(ext)) return QString::fromLatin1(kind);
    return QStringLiteral("file");
}

QString previewCopyName(const QString& filename, qint64 nowMs) {
    QString safe;
    safe.reserve(filename.size());
    for (const QChar c : filename) {
        // Control characters, DEL and the characters that Windows forbids in names all become "_".
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f ||
                         QStringView(u"\\/:*?\"<>|").contains(c);
        safe.append(bad ? QLatin1Char('_') : c);
    }
    // "." and ".." alone must not name a folder; an empty name still needs one.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) safe = QStringLiteral("file");
    // The base-36 millisecond time keeps copies made at different moments apart.
    QString name = QStringLiteral("Lumova预览_") + QString::number(nowMs, 36) + QLatin1Char('_') + safe;
    // File systems take 255 bytes per name: shorten the middle, keep the extension.
    while (name.toUtf8().size() > 255) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // When a short extension (16 characters or fewer, dot included) follows a dot past the
        // prefix, the character just before the dot is removed. Otherwise the name is cut from its
        // end, one character per pass until the UTF-8 size fits.
        const int cut = dot > 24 && name.size() - dot <= 16 ? dot - 1 : name.size() - 1;
        name.remove(cut, 1);
    }
    return name;
}

bool isExecutableName(const QString& filename) {
    // Trimming makes "run.sh " count as a script.
    const QString name = filename.trimmed();
    return endsWithAny(name, {"exe", "app", "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "desktop",
                              "appimage", "jar", "bat", "cmd", "ps1", "psm1", "msi", "msp", "com", "scr",
                              "vbs", "vbe", "js", "jse", "wsf", "wsh", "hta", "cpl", "pif", "lnk", "reg",
                              "py", "pyw", "pl", "rb", "php", "run", "bin", "out", "elf", "deb", "rpm",
                              "pkg", "dmg", "apk", "workflow", "action", "scpt", "applescript", "tool",
                              "terminal", "inf", "gadget", "msc", "so", "dylib", "dll", "kext", "ko"});
}

}  // namespace lumova::preview
