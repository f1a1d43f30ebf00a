/*
 * Turns share inputs into checked ShareRequests. shareToSystem and shareAddress gather the
 * content: bytes already in hand, a local file read in a worker, or an http(s) target fetched
 * through m_fetch. shareFile then either sends the bytes or stages a copy to share by path, and
 * share runs checkShareRequest before m_share sees anything. Results end in finish, which shows a
 * toast on error and passes a bool to `done`. In the link flow of shareToSystem, a failed download
 * or a failed file share falls back to sharing the bare link.
 */
#include "ShareService.h"

#include "BlobWriter.h"
#include "SaveLocation.h"
#include "core/Clock.h"
#include "core/PrivateTempDir.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumova {

namespace {

const QString kDefaultName = QStringLiteral("分享文件");
const QString kOctetStream = QStringLiteral("application/octet-stream");

bool isHttpLink(const QString& text) {
    return text.startsWith(u"http://", Qt::CaseInsensitive) || text.startsWith(u"https://", Qt::CaseInsensitive);
}

bool endsInShortExtension(const QString& name) {
    // One to eight ASCII letters or digits after a final dot: "clip.mp4" matches,
    // "notes.markdown12" (ten characters) does not.
    static const QRegularExpression re(QStringLiteral("\\.[A-Za-z0-9]{1,8}$"));
    return re.match(name).hasMatch();
}

}  // namespace

ShareService::ShareService(IShare* share, Toasts* toasts, Clock* clock, Fetch fetch, QObject* parent)
    : QObject(parent), m_share(share), m_toasts(toasts), m_clock(clock), m_fetch(std::move(fetch)) {}

ShareService::Fetch ShareService::fetchWith(FileFetcher* fetcher) {
    return [fetcher](const QUrl& url, const QString& name, const QString& mimeType, QObject* context,
                     FileFetcher::Done done) { fetcher->fetchAsFile(url, name, mimeType, context, std::move(done)); };
}

bool ShareService::canShare() const { return m_share && m_share->canShare(); }

QString ShareService::stagedName(const QString& name, qint64 nowMs) {
    QString clean = name.isEmpty() ? kDefaultName : name;
    // Separators become "_" before safeFileName runs, so the whole name survives instead of being
    // cut to its last component.
    for (QChar& c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    // Example: nowMs 1000 is "rs" in base 36, so "a/b.txt" becomes "rs_a_b.txt".
    return safeFileName(QString::number(nowMs, 36) + u'_' + clean, kDefaultName);
}

QString ShareService::nameForUrl(const QString& title, const QUrl& url) {
    // Example: title "clip" with a link ending in "video.mp4" gives "video.mp4"; a title
    // "report.pdf" is used whatever the link.
    if (endsInShortExtension(title)) return title;
    const QString segment = url.fileName(QUrl::FullyDecoded);
    if (endsInShortExtension(segment)) return segment;
    return title.isEmpty() ? kDefaultName : title;
}

NewFile ShareService::stage(const SharedFile& file, qint64 nowMs) {
    const QString dir = privateTempDir(QStringLiteral("lmv-share"));
    // An empty directory path means the staging folder could not be created.
    if (dir.isEmpty()) return {QString(), QStringLiteral("无法创建临时目录")};
    return writeNewFile(dir, stagedName(file.name, nowMs), file.data, nowMs);
}

void ShareService::share(const ShareRequest& request, IShare::Done done) {
    // A refused request answers done at once with the reason, and m_share is never called.
    if (std::optional<QString> refused = checkShareRequest(request)) return done(refused);
    m_share->share(request, std::move(done));
}

void ShareService::finish(std::optional<QString> error, Done done) {
    if (error) m_toasts->error(QStringLiteral("分享失败：%1").arg(*error));
    // done gets true only when no error came back.
    if (done) done(!error);
}

void ShareService::shareToSystem(const Input& input, Done done) {
    QString title = input.title.trimmed();
    // A file with no title is titled with its own name.
    if (title.isEmpty() && input.file) title = input.file->name.trimmed();
    // Links that are not http(s) are dropped here, so they are neither fetched nor shared.
    const QString url = isHttpLink(input.url) ? input.url : QString();

    if (!canShare()) {
        m_toasts->error(QStringLiteral("当前平台不支持系统分享"));
        if (done) done(false);
        return;
    }
    // A file with no bytes counts as absent, and the link, if any, is used instead.
    if (input.file && !input.file->data.isEmpty()) {
        shareFile(*input.file, title, url, false, std::move(done));
        return;
    }
    if (!url.isEmpty()) {
        const QString name = nameForUrl(title, QUrl(url));
        // The target is downloaded and shared as a file with fallBackToUrl set; if the download
        // fails, the bare link is shared instead.
        m_fetch(QUrl(url), name, QString(), this, [this, title, url, done](FetchResult result) mutable {
            if (result.ok()) return shareFile(result.value(), title, url, true, std::move(done));
            qWarning().noquote() << "[share] fetching the link failed:" << result.error().message;
            share({title, QString(), url, {}, {}}, [this, done](std::optional<QString> error) {
                finish(std::move(error), done);
            });
        });
        return;
    }
    m_toasts->error(QStringLiteral("没有可分享的内容：非 http(s) 链接的空内容无法直接分享"));
    if (done) done(false);
}

void ShareService::shareAddress(const QUrl& address, const QString& name, const QString& mimeType, Done done) {
    if (!canShare()) return finish(QStringLiteral("当前平台不支持系统分享"), std::move(done));
    const QString title = name.trimmed().isEmpty() ? kDefaultName : name.trimmed();
    if (address.isLocalFile()) {
        const QString path = address.toLocalFile();
        const QFileInfo info(path);
        if (!info.isFile()) return finish(QStringLiteral("文件不存在"), std::move(done));
        // Large files go by path, as staged copies do.
        if (info.size() > kShareByPathBytes)
            return share({title, QString(), QString(), {}, {path}},
                         [this, done](std::optional<QString> error) { finish(std::move(error), done); });
        // Files up to kShareByPathBytes are read in the worker and shared as content; larger files
        // are shared by their own path without being read.
        runOffGuiThread(
            this,
            [path]() -> std::optional<QByteArray> {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
                return file.readAll();
            },
            [this, name, mimeType, title, done](const std::optional<QByteArray>& bytes) {
                if (!bytes) return finish(QStringLiteral("无法读取文件"), done);
                shareFile(SharedFile{name, mimeType, *bytes}, title, QString(), false, done);
            });
        return;
    }
    if (!isHttpLink(address.toString())) return finish(QStringLiteral("没有可分享的内容"), std::move(done));
    m_fetch(address, nameForUrl(title, address), mimeType, this,
            [this, name, mimeType, title, done](FetchResult result) {
                if (!result.ok()) return finish(result.error().message, done);
                SharedFile file = result.value();
                // A non-empty name or type given by the caller overrides what the download
                // reported.
                if (!name.isEmpty()) file.name = name;
                if (!mimeType.isEmpty()) file.mimeType = mimeType;
                shareFile(file, title, QString(), false, done);
            });
}

void ShareService::shareFile(const SharedFile& file, const QString& title, const QString& url,
                             bool fallBackToUrl, Done done) {
    // In the link flow any failure shares the link itself instead.
    auto onError = [this, title, url, fallBackToUrl, done](std::optional<QString> error) {
        // Success, or any failure outside the link flow, ends here; failures get a toast.
        if (!error || !fallBackToUrl) return finish(std::move(error), done);
        qWarning().noquote() << "[share] sharing the downloaded file failed:" << *error;
        share({title, QString(), url, {}, {}}, [this, done](std::optional<QString> e) { finish(std::move(e), done); });
    };
    // Files above 50 MiB are staged and shared by path. This equals kMaxFileBytes, so a file sent
    // as content always passes the size check, and a file of exactly 50 MiB still goes as content.
    if (file.data.size() > kShareByPathBytes) {
        const qint64 now = m_clock->nowMs();
        runOffGuiThread(this, [file, now] { return stage(file, now); },
                        [this, title, onError](const NewFile& staged) {
                            if (staged.path.isEmpty()) return onError(staged.error);
                            share({title, QString(), QString(), {}, {staged.path}}, onError);
                        });
        return;
    }
    // An unnamed file takes the title, else the default name; an empty MIME type becomes
    // application/octet-stream.
    SharedFile content{safeFileName(file.name.isEmpty() ? title : file.name, kDefaultName),
                       file.mimeType.isEmpty() ? kOctetStream : file.mimeType, file.data};
    share({title, QString(), url, {content}, {}}, onError);
}

}  // namespace lumova
