/*
 * Talks to the update service and installs a verified release. check fetches the manifest from
 * endpoint(), parses it for the configured target and reports a release only when it is newer than
 * the current version. downloadAndInstall checks key and signature first, then streams the package
 * into a temporary file beside the bundle while feeding MinisignVerifier. finishDownload confirms
 * size and signature, and install runs BundleInstaller on a worker thread. A shared Download
 * record carries state between these callbacks, and the shared m_cancelled flag reaches both the
 * transfer and the installer.
 */
#include "Updater.h"

#include "BundleInstaller.h"
#include "Minisign.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

namespace lumova {

namespace {

QString networkError(QNetworkReply* reply) {
    // Statuses of 400 and above get an HTTP message; otherwise Qt's error text (timeout, TLS,
    // abort) is used.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) return QStringLiteral("更新服务返回错误（HTTP %1）").arg(status);
    return QStringLiteral("网络错误：%1").arg(reply->errorString());
}

QNetworkRequest updateRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    // Every hop of a redirect is checked against the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lumova-Updater"));
    return request;
}

// Under UserVerifiedRedirectPolicy, Qt follows a hop only after redirectAllowed. An https-to-https
// hop proceeds; a hop to plain http on a non-loopback host aborts the reply.
void verifyRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& url) {
        if (isAllowedUpdateUrl(url)) emit reply->redirectAllowed();
        else reply->abort();
    });
}

}  // namespace

// For example, an announced 10,000,000 bytes allows 10,000,000 + 65,536 + 100,000 = 10,165,536,
// capped by kMaxUpdateBytes. An unknown size (-1) allows kMaxUpdateBytes.
qint64 updateDownloadCap(qint64 announced) {
    if (announced < 0) return kMaxUpdateBytes;
    return std::min(kMaxUpdateBytes, announced + 64 * 1024 + announced / 100);
}

// Held by shared_ptr in every connection, so the record lives until the last callback using it is
// gone.
struct Updater::Download {
    ReleaseManifest release;
    Progress progress;
    Done done;
    std::unique_ptr<QTemporaryFile> file;
    std::unique_ptr<MinisignVerifier> verifier;
    qint64 cap = kMaxUpdateBytes;
    // Bytes written so far; total is the announced size or the Content-Length, and 0 when neither
    // is known.
    qint64 received = 0;
    quint64 total = 0;
    QString error;  // set by the chunk handler when it stops the transfer
};

Updater::Updater(QNetworkAccessManager* network, UpdaterConfig config)
    : m_network(network), m_config(std::move(config)) {}

Updater::~Updater() {
    // Raising the flag stops an installer still working in the background, and aborting ends an
    // open transfer.
    m_cancelled->store(true);
    if (m_reply) m_reply->abort();
}

std::unique_ptr<Updater> Updater::create(QNetworkAccessManager* network, UpdaterConfig config, QString* error) {
    auto failWith = [error](const QString& text) {
        if (error) *error = text;
        return std::unique_ptr<Updater>();
    };
    // Checks run in order; the first failure sets error and returns null.
    if (!network) return failWith(QStringLiteral("网络不可用"));
    if (!isAllowedUpdateUrl(config.serviceBase)) return failWith(QStringLiteral("更新地址必须使用 https"));
    if (config.publicKey.isEmpty()) return failWith(QStringLiteral("此版本没有配置更新公钥"));
    QString keyError;
    if (!MinisignPublicKey::parse(config.publicKey, &keyError))
        return failWith(QStringLiteral("更新公钥无效：%1").arg(keyError));
    if (!SemVer::parse(config.currentVersion)) return failWith(QStringLiteral("当前版本号无效"));
    if (config.target.isEmpty()) return failWith(QStringLiteral("不支持此平台"));
    return std::unique_ptr<Updater>(new Updater(network, std::move(config)));
}

QUrl Updater::endpoint() const {
    QUrl url = m_config.serviceBase;
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + QStringLiteral("/api/updates/%1/%2").arg(m_config.target, m_config.currentVersion));
    return url;
}

void Updater::check(CheckDone done) {
    QNetworkReply* reply = m_network->get(updateRequest(endpoint(), m_config.transferTimeoutMs));
    verifyRedirects(reply);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // Data is accumulated as it arrives, so an endless body is cut off at kMaxManifestBytes.
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLarge] {
        body->append(reply->readAll());
        if (body->size() > kMaxManifestBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        // Tested first because the abort also leaves a reply error, which would otherwise show as
        // a network failure.
        if (*tooLarge) return done(std::nullopt, QStringLiteral("更新清单过大"));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) return done(std::nullopt, networkError(reply));
        // Picks up bytes that arrived after the last readyRead.
        body->append(reply->readAll());
        // The service answers 204 when nothing is newer.
        if (status == 204) return done(std::nullopt, {});  // nothing newer
        if (status != 200) return done(std::nullopt, QStringLiteral("更新服务返回错误（HTTP %1）").arg(status));
        QString error;
        auto release = ReleaseManifest::parse(*body, m_config.target, &error);
        if (!release) return done(std::nullopt, error);
        const auto current = SemVer::parse(m_config.currentVersion);
        // A manifest whose version is equal or lower counts as no update, so it cannot be offered
        // as a downgrade.
        if (!current || !(*current < release->version)) return done(std::nullopt, {});
        done(std::move(release), {});
    });
}

void Updater::downloadAndInstall(const ReleaseManifest& release, Progress progress, Done done) {
    // Cleared so that a cancel from an earlier run does not stop this one.
    m_cancelled->store(false);
    // Refusals before the transfer call done synchronously.
    auto fail = [&done](const QString& text) { done(text); };
    if (!m_config.packageManager.isEmpty())
        return fail(QStringLiteral("Lumova 是通过%1安装的，请用%1更新").arg(m_config.packageManager));
    if (m_config.bundleDir.isEmpty() || !QFileInfo(m_config.bundleDir).isDir())
        return fail(QStringLiteral("当前安装方式不支持自动更新"));
    // parse only required an absolute URL with a host; the scheme rule is applied here.
    if (!isAllowedUpdateUrl(release.url)) return fail(QStringLiteral("更新包的下载地址必须使用 https"));
    QString error;
    const auto key = MinisignPublicKey::parse(m_config.publicKey, &error);
    if (!key) return fail(error);
    const auto signature = MinisignSignature::parse(release.signature, &error);
    if (!signature) return fail(QStringLiteral("更新包的签名无效：%1").arg(error));
    // Refused before a byte is downloaded: another key, or a signature made for another release.
    if (signature->keyId != key->keyId)
        return fail(QStringLiteral("签名的密钥（%1）不是受信任的密钥").arg(signature->keyIdText()));
    if (!trustedCommentNames(signature->trustedComment, release.versionText, m_config.target))
        return fail(QStringLiteral("签名的可信注释与要安装的版本（%1 %2）不符").arg(release.versionText, m_config.target));

    auto d = std::make_shared<Download>();
    d->release = release;
    d->progress = std::move(progress);
    d->done = std::move(done);
    d->cap = updateDownloadCap(release.size);
    d->total = release.size > 0 ? quint64(release.size) : 0;
    d->verifier = std::make_unique<MinisignVerifier>(*key, *signature);
    // Beside the installation (same file system as the swap), readable by this user only.
    const QString parent = QFileInfo(m_config.bundleDir).absoluteDir().absolutePath();
    // QTemporaryFile replaces the X characters with a unique suffix, and the file is removed when
    // the object is destroyed.
    d->file = std::make_unique<QTemporaryFile>(QDir(parent).filePath(QStringLiteral(".lumova-download-XXXXXX.tar.gz")));
    if (!d->file->open()) return d->done(QStringLiteral("无法创建下载文件：%1").arg(d->file->errorString()));
    d->file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkReply* reply = m_network->get(updateRequest(release.url, m_config.transferTimeoutMs));
    // Stored so that cancel and the destructor can abort this transfer.
    m_reply = reply;
    verifyRedirects(reply);
    // The first reason wins. The abort makes finished run, and finished reports d->error.
    auto stop = [reply, d](const QString& why) {
        if (d->error.isEmpty()) d->error = why;
        reply->abort();
    };
    // A declared length over the cap stops the transfer before any body arrives; otherwise the
    // length fills an unknown total.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, d, stop] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > d->cap) return stop(QStringLiteral("更新包超过允许的大小"));
        if (length.isValid() && d->total == 0) d->total = length.toULongLong();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, d, stop] {
        if (!d->error.isEmpty()) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Bodies of non-200 responses are never written; finished reports the status.
        if (status != 200) return;  // the error body is not the package
        const QByteArray chunk = reply->readAll();
        d->received += chunk.size();
        // The running total also catches a server that sends more than it declared, or declares
        // nothing.
        if (d->received > d->cap) return stop(QStringLiteral("更新包超过允许的大小"));
        if (d->file->write(chunk) != chunk.size())
            return stop(QStringLiteral("写入下载文件失败：%1").arg(d->file->errorString()));
        // The verifier sees exactly the bytes written to the file, in the same order.
        d->verifier->addData(chunk);
        if (d->progress) d->progress(quint64(chunk.size()), d->total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, d] {
        reply->deleteLater();
        // The cancel message takes precedence over the generic abort error, but a reason already
        // set by stop is kept.
        if (m_cancelled->load() && d->error.isEmpty()) d->error = QStringLiteral("更新已取消");
        if (d->error.isEmpty() && reply->error() != QNetworkReply::NoError) d->error = networkError(reply);
        if (d->error.isEmpty() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            d->error = networkError(reply);
        finishDownload(d);
    });
}

// Releasing the file deletes the partial download on every failure path.
void Updater::finishDownload(const std::shared_ptr<Download>& d) {
    auto fail = [d](const QString& text) {
        d->file.reset();  // the temporary file goes
        d->verifier.reset();
        d->done(text);
    };
    if (!d->error.isEmpty()) return fail(d->error);
    // A size from the manifest must match exactly; without one, only the cap applied.
    if (d->release.size >= 0 && d->received != d->release.size)
        return fail(QStringLiteral("更新包不完整（收到 %1 字节，应为 %2 字节）").arg(d->received).arg(d->release.size));
    // finish returns an empty string when the signature matches the received bytes.
    if (const QString error = d->verifier->finish(); !error.isEmpty()) return fail(error);
    d->verifier.reset();
    // Flushed so the installer, which opens the archive by name, sees every byte.
    if (!d->file->flush()) return fail(QStringLiteral("写入下载文件失败：%1").arg(d->file->errorString()));
    install(d);
}

void Updater::install(const std::shared_ptr<Download>& d) {
    // The installer receives a raw pointer to the cancel flag; the lambda below keeps that flag
    // alive through its own shared copy.
    BundleInstaller installer{m_config.bundleDir, m_config.bundleCheck, m_cancelled.get()};
    const QString archive = d->file->fileName();
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, d] {
        watcher->deleteLater();
        const QString error = watcher->result();
        // The archive is deleted after the worker finishes, whether installation succeeded or not.
        d->file.reset();  // downloaded package removed, installed or not
        d->done(error);
    });
    // The cancel flag is shared, so a late cancel still reaches the worker after `this` is gone.
    watcher->setFuture(QtConcurrent::run([installer, archive, keep = m_cancelled] { return installer.install(archive); }));
}

void Updater::cancel() {
    // During a download the abort ends in "更新已取消"; during installation the flag reaches
    // BundleInstaller.
    m_cancelled->store(true);
    if (m_reply) m_reply->abort();
}

}  // namespace lumova
