#pragma once

#include "ReleaseManifest.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumova {

// What the updater is built with: where to ask, what runs now, the trusted key and the
// installation it may replace.
struct UpdaterConfig {
    QUrl serviceBase;          // https (http only for loopback)
    QString target;            // e.g. "linux-x86_64"
    QString currentVersion;
    QByteArray publicKey;      // minisign public key (Base64 key file, key file or key line)
    QString bundleDir;         // the self-contained installation replaced by an update; empty: none
    QString bundleCheck = QStringLiteral("bin/lumova");
    QString packageManager;    // non-empty: installed by this package manager, which updates it
    int transferTimeoutMs = 60'000;  // a download with no data for this long fails
};

// Download size limits: the announced size plus a margin, never more than 1 GiB.
inline constexpr qint64 kMaxUpdateBytes = 1024LL * 1024 * 1024;
qint64 updateDownloadCap(qint64 announced);

// One updater: checks the endpoint, downloads a release into a private temporary file beside the
// installation (verifying the signature as the bytes arrive), and installs it. Nothing is
// written into the installation before the whole download has been verified.
class Updater : public QObject {
    Q_OBJECT
public:
    using CheckDone = std::function<void(std::optional<ReleaseManifest> release, QString error)>;
    using Progress = std::function<void(quint64 chunk, quint64 total)>;
    using Done = std::function<void(QString error)>;  // empty: installed

    // nullptr with `error` set when the configuration cannot work (bad key, bad endpoint).
    static std::unique_ptr<Updater> create(QNetworkAccessManager* network, UpdaterConfig config, QString* error);
    ~Updater() override;

    QUrl endpoint() const;
    // A newer release than the running version, nullopt when there is none, or an error.
    void check(CheckDone done);
    void downloadAndInstall(const ReleaseManifest& release, Progress progress, Done done);
    // Stops a running download or install; its Done gets "更新已取消".
    void cancel();

    static constexpr qsizetype kMaxManifestBytes = ReleaseManifest::kMaxBytes;

private:
    Updater(QNetworkAccessManager* network, UpdaterConfig config);
    struct Download;
    void finishDownload(const std::shared_ptr<Download>& d);
    void install(const std::shared_ptr<Download>& d);

    QNetworkAccessManager* m_network;
    UpdaterConfig m_config;
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};

}  // namespace lumova
