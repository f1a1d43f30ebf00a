// The update feed: manifests and signed packages for the self-update, with faults on demand.
#include "UpdateRoutes.h"

#include "Json.h"
#include "Router.h"
#include "ServiceState.h"
#include "host/update/SemVer.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonObject>

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <sodium.h>

#include <memory>
#include <mutex>

namespace lumova::service {

namespace {

// Upper bound for the delayMs a control request may set; larger values are clamped by qBound.
constexpr int kMaxDelayMs = 600'000;
// Most bytes the slow download writes after each pause.
constexpr size_t kSlowChunk = 4096;

struct Keys {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

// Derives an Ed25519 key pair from the seed bytes: a seed shorter than crypto_sign_SEEDBYTES is
// zero-padded, a longer one is cut, and the local seed copy is wiped afterwards. The same seed
// always yields the same keys.
Keys keysFromSeed(const QByteArray& seed) {
    unsigned char s[crypto_sign_SEEDBYTES] = {};
    std::memcpy(s, seed.constData(), size_t(std::min<qsizetype>(seed.size(), sizeof s)));
    Keys k{};
    crypto_sign_seed_keypair(k.pk, k.sk, s);
    sodium_memzero(s, sizeof s);
    return k;
}

// Hex of the key id with its bytes in reverse order, upper case, as shown in the public key file's
// comment line.
QString keyIdHex(const QByteArray& keyId) {
    QByteArray reversed;
    for (qsizetype i = keyId.size() - 1; i >= 0; --i) reversed.append(keyId[i]);
    return QString::fromLatin1(reversed.toHex().toUpper());
}

// A small bundle as the updater expects it: a launcher, bin/lumova and the bundle description.
QByteArray buildBundle(const QString& version, const QString& target) {
    // Writes a gzipped pax tar entirely in memory: the write callback appends every block
    // libarchive emits to `out`.
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
            return la_ssize_t(length);
        },
        nullptr);
    // A null content makes a directory entry, anything else a regular file of that size. Every
    // entry carries the same fixed mtime, so the archive for a given version and target does not
    // depend on when it is built.
    auto add = [a](const QByteArray& path, const QByteArray& content, int mode) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, path.constData());
        archive_entry_set_filetype(e, content.isNull() ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, mode);
        archive_entry_set_size(e, content.size());
        archive_entry_set_mtime(e, 1'767'225'600, 0);
        archive_write_header(a, e);
        if (!content.isEmpty()) archive_write_data(a, content.constData(), size_t(content.size()));
        archive_entry_free(e);
    };
    const QByteArray v = version.toUtf8(), t = target.toUtf8();
    add("lumova", QByteArray(), 0755);
    add("lumova/bin", QByteArray(), 0755);
    add("lumova/bin/lumova", "#!/bin/sh\necho \"Lumova " + v + "\"\n", 0755);
    add("lumova/lumova", "#!/bin/sh\nexec \"$(dirname \"$0\")/bin/lumova\" \"$@\"\n", 0755);
    add("lumova/lumova-bundle.json", "{\"version\": \"" + v + "\", \"target\": \"" + t + "\"}\n", 0644);
    // Some weight, so that a download takes several chunks.
    QByteArray filler;
    filler.reserve(256 * 1024);
    // Lines of numbers are appended until the text reaches at least 256 KiB; the content is the
    // same on every build.
    for (int i = 0; filler.size() < 256 * 1024; ++i) filler += QByteArray::number(i * 2654435761u, 36) + '\n';
    add("lumova/share/notes.txt", filler, 0644);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// One cached release: the package bytes and two signature files over them, so "wrong-key" serves
// the same bytes with a signature from the untrusted key.
struct Release {
    QByteArray package;
    QByteArray signature;       // with the trusted key
    QByteArray wrongSignature;  // with another key
};

// Shared by the three routes: the fault mode, the delay and a version override set through the
// control endpoint, plus a cache of built releases. One mutex guards all of it, so handlers on
// worker threads get a consistent snapshot from settings().
class Feed {
public:
    explicit Feed(UpdateFeedOptions options) : m_options(std::move(options)) {}

    struct Settings {
        QString version;
        QString mode;
        int delayMs = 0;
    };
    Settings settings() {
        std::lock_guard lock(m_mutex);
        // Once an override version is set it wins; until then the start-up version is announced.
        return {m_version.isNull() ? m_options.version : m_version, m_mode, m_delayMs};
    }
    // Mode and delay are replaced on every call; a null version keeps the current override, so a
    // control request without "version" does not undo an earlier one.
    void set(const QString& mode, const QString& version, int delayMs) {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
        if (!version.isNull()) m_version = version;
        m_delayMs = delayMs;
    }

    // The package and its signatures for a version and target (built once).
    std::shared_ptr<const Release> release(const QString& version, const QString& target) {
        const QString key = version + u'|' + target;
        // The lock stays held while building and signing, so concurrent first requests for one
        // version and target build it only once; later calls return the cached pointer.
        std::lock_guard lock(m_mutex);
        if (auto it = m_releases.find(key); it != m_releases.end()) return *it;
        auto r = std::make_shared<Release>();
        if (!m_options.packagePath.isEmpty()) {
            QFile file(m_options.packagePath);
            if (file.open(QIODevice::ReadOnly)) r->package = file.readAll();
        } else {
            r->package = buildBundle(version, target);
        }
        // The trusted comment carries the build time and the file name the routes use; both
        // signatures sign the same comment.
        const QByteArray comment = QStringLiteral("timestamp:%1\tfile:lumova-%2-%3.tar.gz\thashed")
                                       .arg(QDateTime::currentSecsSinceEpoch()).arg(version, target).toUtf8();
        r->signature = minisignSign(r->package, kUpdateTestSeed, kUpdateTestKeyId, comment);
        r->wrongSignature = minisignSign(r->package, kUpdateWrongSeed, kUpdateWrongKeyId, comment);
        m_releases.insert(key, r);
        return r;
    }

private:
    UpdateFeedOptions m_options;
    std::mutex m_mutex;
    QString m_version;  // null: the option's
    QString m_mode = QStringLiteral("normal");
    int m_delayMs = 0;
    QHash<QString, std::shared_ptr<const Release>> m_releases;
};

// An older version than `version` for the "older" and "replay" faults.
QString olderThan(const QString& version) {
    // Steps back one in the lowest nonzero part: 1.2.3 gives 1.2.2, 1.2.0 gives 1.1.0, 2.0.0 gives
    // 1.0.0; unparsable text or 0.0.0 gives "0.0.0-old".
    const auto v = SemVer::parse(version);
    if (!v || (v->major == 0 && v->minor == 0 && v->patch == 0)) return QStringLiteral("0.0.0-old");
    if (v->patch > 0) return QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->patch - 1);
    if (v->minor > 0) return QStringLiteral("%1.%2.0").arg(v->major).arg(v->minor - 1);
    return QStringLiteral("%1.0.0").arg(v->major - 1);
}

}  // namespace

// Produces the four-line minisign file: the signature line is "ED", the first eight key id bytes
// and the Ed25519 signature of the BLAKE2b-512 digest of data; the last line signs that signature
// followed by the trusted comment. Returns empty bytes if libsodium fails to initialise.
QByteArray minisignSign(const QByteArray& data, const QByteArray& seed, const QByteArray& keyId,
                        const QByteArray& trustedComment) {
    if (sodium_init() < 0) return {};
    const Keys keys = keysFromSeed(seed);
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size()), nullptr, 0);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, keys.sk);
    const QByteArray sigBytes(reinterpret_cast<const char*>(sig), sizeof sig);
    const QByteArray line = "ED" + keyId.left(8) + sigBytes;
    const QByteArray signedComment = sigBytes + trustedComment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signedComment.constData()),
                         size_t(signedComment.size()), keys.sk);
    return "untrusted comment: signature from lumova-service secret key\n" + line.toBase64() + '\n' +
           "trusted comment: " + trustedComment + '\n' +
           QByteArray(reinterpret_cast<const char*>(global), sizeof global).toBase64() + '\n';
}

// The key line is "Ed", the same eight-byte key id and the public key, base64-encoded; the comment
// line shows the id in reversed hex.
QByteArray minisignPublicKeyFile(const QByteArray& seed, const QByteArray& keyId) {
    if (sodium_init() < 0) return {};
    const Keys keys = keysFromSeed(seed);
    const QByteArray line = "Ed" + keyId.left(8) + QByteArray(reinterpret_cast<const char*>(keys.pk), sizeof keys.pk);
    return "untrusted comment: minisign public key " + keyIdHex(keyId.left(8)).toLatin1() + '\n' + line.toBase64() + '\n';
}

void addUpdateRoutes(Router& router, ServiceState& state, const UpdateFeedOptions& options) {
    // One Feed captured by all three handlers, so a control change applies to the manifest and the
    // download routes at once.
    auto feed = std::make_shared<Feed>(options);

    router.add("POST", "/control/updates", Access::Control, [feed](Call& call) {
        const QJsonObject o = call.json();
        static const QStringList modes{QStringLiteral("normal"),    QStringLiteral("tampered"),
                                       QStringLiteral("wrong-key"), QStringLiteral("older"),
                                       QStringLiteral("no-target"), QStringLiteral("replay"),
                                       QStringLiteral("slow"),      QStringLiteral("error")};
        // A missing mode resets to "normal"; a name outside the list is refused with 400 and
        // leaves the feed unchanged.
        const QString mode = o.value(u"mode").toString(QStringLiteral("normal"));
        if (!modes.contains(mode)) return call.fail(400, QStringLiteral("unknown mode"));
        const QJsonValue version = o.value(u"version");
        if (!version.isUndefined() && !version.isString()) return call.fail(400, QStringLiteral("version must be text"));
        // delayMs defaults to 100 and is clamped to 0..600000; only a text version replaces the
        // announced one.
        feed->set(mode, version.isString() ? version.toString() : QString(),
                  qBound(0, o.value(u"delayMs").toInt(100), kMaxDelayMs));
        call.reply(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    // The manifest of the release for a target and the running version.
    router.add("GET", "/api/updates/([A-Za-z0-9_-]{1,40})/([^/]{1,64})", Access::Public, [feed, &state](Call& call) {
        const auto s = feed->settings();
        // "error" fails before anything else; with no version to announce, the answer is 204 with
        // no body.
        if (s.mode == u"error") return call.fail(500, QStringLiteral("服务器内部错误"));
        if (s.version.isEmpty()) {
            call.res.status = 204;
            return;
        }
        const QString target = call.args.value(0);
        // The second path segment is the running version; if it does not parse, the up-to-date
        // check below is skipped and the release is announced.
        const auto current = SemVer::parse(call.args.value(1));
        QString announced = s.version;
        if (s.mode == u"older") announced = olderThan(s.version);
        const auto next = SemVer::parse(announced);
        // Up to date: nothing to announce (the "older" fault announces one anyway).
        if (s.mode != u"older" && current && next && !(*current < *next)) {
            call.res.status = 204;
            return;
        }
        // "replay": the package and signature of an older release under the new version.
        const QString packaged = s.mode == u"replay" ? olderThan(s.version) : announced;
        // Fetched or built for the version actually packaged, so in "replay" the download URL
        // below names the older version.
        const auto release = feed->release(packaged, target);
        // Every mode except "wrong-key" sends the signature made with the trusted key.
        const QByteArray signature = s.mode == u"wrong-key" ? release->wrongSignature : release->signature;
        const QString file = QStringLiteral("lumova-%1-%2.tar.gz").arg(packaged, target);
        const QJsonObject entry{
            {QStringLiteral("url"), state.baseUrl() + QStringLiteral("/api/updates/download/%1/%2").arg(target, file)},
            {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())},
            {QStringLiteral("size"), double(release->package.size())}};
        // "no-target" files the entry under a platform other than the one asked for:
        // darwin-aarch64, or windows-x86_64 when darwin-aarch64 was asked for.
        const QString listed = s.mode == u"no-target"
                                   ? (target == u"darwin-aarch64" ? QStringLiteral("windows-x86_64") : QStringLiteral("darwin-aarch64"))
                                   : target;
        call.reply(200, QJsonObject{{QStringLiteral("version"), announced},
                                    {QStringLiteral("notes"), QStringLiteral("Lumova %1\n\n- 更快的文件预览\n- 修复了若干问题").arg(announced)},
                                    {QStringLiteral("pub_date"), QStringLiteral("2026-12-01T08:00:00Z")},
                                    {QStringLiteral("platforms"), QJsonObject{{listed, entry}}}});
    });

    // The package; "tampered" changes one byte, "slow" trickles it out.
    router.add("GET", "/api/updates/download/([A-Za-z0-9_-]{1,40})/(lumova-[^/]{1,160}\\.tar\\.gz)", Access::Public,
               [feed, &state](Call& call) {
        // Settings are read when the request arrives; a download already running keeps its body
        // and the delay it captured.
        const auto s = feed->settings();
        // lumova-{version}-{target}.tar.gz: the version may hold "-" itself.
        const QString target = call.args.value(0);
        const QString suffix = u'-' + target + QStringLiteral(".tar.gz");
        QString file = call.args.value(1);
        if (!file.endsWith(suffix)) return call.fail(404, QStringLiteral("没有这个安装包"));
        // Skips the 7 characters of "lumova-" and the suffix: for target linux-x86_64,
        // "lumova-1.2.0-rc.1-linux-x86_64.tar.gz" yields version "1.2.0-rc.1".
        const QString version = file.mid(7, file.size() - 7 - suffix.size());
        // Only the releases the feed announces are built (and kept).
        if (s.version.isEmpty() || (version != s.version && version != olderThan(s.version)))
            return call.fail(404, QStringLiteral("没有这个安装包"));
        // Taken from the same cache as the manifest route, so the bytes match the signature the
        // manifest sent for that version and target.
        const auto release = feed->release(version, target);
        // Held in a shared_ptr so the content provider can keep the body alive after the handler
        // returns.
        auto body = std::make_shared<std::string>(release->package.toStdString());
        // "tampered" flips one bit of the middle byte of this copy, so the served bytes match
        // neither signature while the cached package stays intact.
        if (s.mode == u"tampered" && !body->empty()) (*body)[body->size() / 2] ^= 0x20;
        if (s.mode != u"slow") {
            call.res.set_content(*body, "application/gzip");
            return;
        }
        const int delay = s.delayMs;
        // Each provider call first waits delayMs, then writes at most 4096 bytes from the
        // requested offset; once the state is stopping, pause returns false and the provider ends
        // the transfer.
        call.res.set_content_provider(body->size(), "application/gzip",
                                      [body, delay, &state](size_t offset, size_t length, httplib::DataSink& sink) {
                                          if (!state.pause(delay)) return false;
                                          return sink.write(body->data() + offset, std::min({length, kSlowChunk, body->size() - offset}));
                                      });
    });
}

}  // namespace lumova::service
