#pragma once

#include <QByteArray>
#include <QString>

namespace lumova::service {

class Router;
class ServiceState;

// The update feed for tests of the self-update: with a version set (--update-version), the
// endpoint /api/updates/{target}/{current} announces it with a package built on the fly (a
// small bundle as .tar.gz, or the file given with --update-package) signed with the test key in
// minisign's format. POST /control/updates {"mode": …, "version": …, "delayMs": …} switches
// between the good release and its faults: "tampered", "wrong-key", "older", "no-target",
// "replay" (an older release's signed package announced as the new version), "slow", "error".
struct UpdateFeedOptions {
    QString version;      // empty: no update is announced
    QString packagePath;  // empty: a generated bundle
};
void addUpdateRoutes(Router& router, ServiceState& state, const UpdateFeedOptions& options);

// The minisign signature file of `data` ("ED": over its BLAKE2b-512 hash) made with the key
// derived from `seed`, with `trustedComment`.
QByteArray minisignSign(const QByteArray& data, const QByteArray& seed, const QByteArray& keyId,
                        const QByteArray& trustedComment);
// The key file ("untrusted comment: …" and the key line) of the key derived from `seed`.
QByteArray minisignPublicKeyFile(const QByteArray& seed, const QByteArray& keyId);

// The keys of the feed: the one the test builds trust, and another.
inline constexpr const char* kUpdateTestSeed = "lumova-service update test key 1";
inline constexpr const char* kUpdateTestKeyId = "LMVTEST1";
inline constexpr const char* kUpdateWrongSeed = "lumova-service wrong update key";
inline constexpr const char* kUpdateWrongKeyId = "LMVWRONG";

}  // namespace lumova::service
