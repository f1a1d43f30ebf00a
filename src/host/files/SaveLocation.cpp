/*
 * Maps save-target keys to folders and makes delivered file names usable on disk. safeFileName
 * strips path parts, control and format characters, and leading dots, then trims to the byte limit
 * through fitName. uniqueFileName adds a counter, or at last a timestamp, before the extension.
 * SaveLocation::resolveSaveDir picks the target's folder, then the configured directory, then
 * Downloads, then Home.
 */
#include "SaveLocation.h"

#include "StandardFolders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumova {

namespace {

struct Target {
    const char16_t* key;
    const char16_t* label;
    StandardFolder folder;
};

// The default target has no fixed folder; its entry only carries the label.
constexpr Target kTargets[] = {
    {u"default", u"默认目录", StandardFolder::Downloads},
    {u"downloads", u"下载", StandardFolder::Downloads},
    {u"desktop", u"桌面", StandardFolder::Desktop},
    {u"documents", u"文档", StandardFolder::Documents},
    {u"pictures", u"图片", StandardFolder::Pictures},
    {u"videos", u"视频", StandardFolder::Videos},
};

// Matching is exact; normalizeTarget trims and lowercases values before the lookups that need it.
const Target* findTarget(const QString& key) {
    for (const Target& t : kTargets) {
        if (key == QStringView(t.key)) return &t;
    }
    return nullptr;
}

int utf8Size(QStringView text) { return int(text.toUtf8().size()); }

// Cuts `stem` so that stem + tail fits in the byte limit, never inside a surrogate pair.
QString fitName(QString stem, const QString& tail) {
    // The budget is counted in UTF-8 bytes, not characters, because the limit applies to bytes.
    const int budget = kMaxFileNameBytes - utf8Size(tail);
    if (budget <= 0) return (stem + tail).left(1);  // cannot happen with our tails
    while (!stem.isEmpty() && utf8Size(stem) > budget) {
        stem.chop(1);
        // Chopping one unit can leave a lone high surrogate at the end. It is removed too, so a
        // character outside the BMP is cut whole.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + tail;
}

struct SplitName {
    QString stem;
    QString extension;  // with the dot
};

SplitName splitName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 is not an extension: ".profile" keeps its whole name as the stem, while
    // "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot <= 0) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

}  // namespace

QString normalizeTarget(const QString& value) {
    const QString key = value.trimmed().toLower();
    // Unknown or empty values become "default"; " Downloads " becomes "downloads".
    return findTarget(key) ? key : QStringLiteral("default");
}

QString targetLabel(const QString& key) {
    const Target* t = findTarget(key);
    // An unknown key gets the default target's label.
    return QString::fromUtf16(t ? t->label : kTargets[0].label);
}

QString safeFileName(const QString& name, const QString& fallback) {
    QString base;
    // Splitting on both slash kinds keeps only the last segment, so "../x/report.pdf" gives
    // "report.pdf".
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (!parts.isEmpty()) base = parts.last();
    QString clean;
    clean.reserve(base.size());
    for (QChar c : std::as_const(base)) {
        // Characters below 0x20, DEL and the 0x80–0x9f range are dropped.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) continue;
        // Bidi overrides, isolates and other invisible format characters make "exe.pdf‮" look
        // like another name in a toast or a file manager.
        if (c.category() == QChar::Other_Format) continue;
        clean.append(c);
    }
    // A delivered ".bashrc" saved into the home folder would become a start-up file: no hidden
    // names.
    qsizetype dots = 0;
    while (dots < clean.size() && clean.at(dots) == u'.') ++dots;
    clean.remove(0, dots);
    // A name that is empty or only whitespace after cleaning is replaced by the fallback.
    if (clean.trimmed().isEmpty()) clean = fallback;
    if (utf8Size(clean) <= kMaxFileNameBytes) return clean;
    SplitName split = splitName(clean);
    // An absurdly long "extension" is part of the name, not something to keep.
    if (utf8Size(split.extension) > 32) split = {clean, QString()};
    return fitName(split.stem, split.extension);
}

QString extensionOf(const QString& name) {
    // Only a dot followed by ASCII letters and digits at the end counts: "a.tar.gz" gives ".gz",
    // while "a.b-c" gives nothing.
    static const QRegularExpression re(QStringLiteral("\\.[A-Za-z0-9]+$"));
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() ? m.captured() : QString();
}

bool hasExtension(const QString& name) { return !extensionOf(name).isEmpty(); }

bool pathTaken(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link counts as taken even though exists() is false for it.
    return info.exists() || info.isSymLink();
}

QString uniqueFileName(const QString& folder, const QString& name, qint64 nowMs) {
    const QDir dir(folder);
    if (!pathTaken(dir.filePath(name))) return name;
    const SplitName split = splitName(name);
    for (int n = 1; n <= 999; ++n) {
        // If "a.pdf" is taken, the candidates are "a(1).pdf", then "a(2).pdf", and so on, each
        // trimmed by fitName to stay within the byte limit.
        const QString candidate = fitName(split.stem, QStringLiteral("(%1)%2").arg(n).arg(split.extension));
        if (!pathTaken(dir.filePath(candidate))) return candidate;
    }
    // After 999 taken candidates, the millisecond timestamp is used without a further check.
    return fitName(split.stem, QStringLiteral("_%1%2").arg(nowMs).arg(split.extension));
}

SaveLocation::SaveLocation(const IStandardFolders* folders, std::function<QString()> saveDir)
    : m_folders(folders), m_saveDir(std::move(saveDir)) {}

QString SaveLocation::resolveSaveDir(const QString& target) const {
    const QString key = normalizeTarget(target);
    if (key != u"default") {
        // findTarget cannot return null here, because normalizeTarget only returns known keys.
        const QString dir = m_folders->location(findTarget(key)->folder);
        if (!dir.isEmpty()) return dir;
        qWarning().noquote() << QStringLiteral("[saveLocation] 解析 %1 失败，回落默认目录").arg(key);
    }
    const QString configured = m_saveDir ? m_saveDir() : QString();
    if (!configured.isEmpty()) {
        // A configured folder that no longer exists is skipped with a warning.
        if (QFileInfo::exists(configured)) return configured;
        qWarning().noquote() << "[saveLocation] 配置的默认目录不存在，回落下载目录:" << configured;
    }
    const QString downloads = m_folders->location(StandardFolder::Downloads);
    // Home is the last resort when the platform reports no Downloads folder.
    return downloads.isEmpty() ? m_folders->location(StandardFolder::Home) : downloads;
}

}  // namespace lumova
