/*
 * Checks share requests against shareLimits before any platform call, and provides the share sheet
 * for platforms other than Darwin, which refuses every request. checkShareRequest tests in a fixed
 * order and returns only the first reason found.
 */
#include "Share.h"

#include <QUrl>

namespace lumova {

namespace {

qint64 bytes(const QString& text) { return text.toUtf8().size(); }

bool isShareableUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

}  // namespace

std::optional<QString> checkShareRequest(const ShareRequest& r) {
    using namespace shareLimits;
    if (r.text.isEmpty() && r.url.isEmpty() && r.files.isEmpty() && r.paths.isEmpty())
        return QStringLiteral("没有可分享的内容");
    // Content files and paths count together: 10 files plus 7 paths exceed 16.
    if (r.files.size() + r.paths.size() > kMaxFiles)
        return QStringLiteral("一次最多分享 %1 个文件").arg(kMaxFiles);
    qint64 total = 0;
    for (const SharedFile& f : r.files) {
        if (f.data.size() > kMaxFileBytes) return QStringLiteral("文件过大：%1").arg(f.name.left(64));
        total += f.data.size();
        if (f.name.isEmpty() || bytes(f.name) > kMaxNameBytes) return QStringLiteral("文件名无效或过长");
        if (bytes(f.mimeType) > kMaxNameBytes) return QStringLiteral("文件类型过长");
    }
    // Only content bytes count toward the total; files shared by path are not measured here.
    if (total > kMaxTotalBytes) return QStringLiteral("文件总大小超过 100 MiB");
    for (const QString& p : r.paths) {
        if (p.isEmpty() || bytes(p) > kMaxPathBytes) return QStringLiteral("文件路径无效或过长");
    }
    if (bytes(r.title) > kMaxTitleBytes) return QStringLiteral("标题过长");
    if (bytes(r.text) > kMaxTextBytes) return QStringLiteral("文本过长");
    if (!r.url.isEmpty() && (bytes(r.url) > kMaxUrlBytes || !isShareableUrl(r.url)))
        return QStringLiteral("链接无效");
    return std::nullopt;
}

void UnsupportedShare::share(const ShareRequest&, Done done) {
    done(QStringLiteral("当前平台不支持系统分享"));
}

#ifndef Q_OS_DARWIN
std::unique_ptr<IShare> createSystemShare() { return std::make_unique<UnsupportedShare>(); }
#endif

}  // namespace lumova
