// libFuzzer target: the updater's parsers of outside input. minisign signatures and public keys
// (text or Base64), release manifests, versions and trusted comments. Any bytes: no crash, field
// sizes as the format fixes them, and a version that parses prints back to an equal one.
#include "host/update/Minisign.h"
#include "host/update/ReleaseManifest.h"
#include "host/update/SemVer.h"

#include <cstdlib>

using namespace lumova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const MinisignPublicKey key{QByteArray(8, '\1'), QByteArray(32, '\2')};

    if (const auto sig = MinisignSignature::parse(bytes)) {
        if (sig->keyId.size() != 8 || sig->signature.size() != 64 || sig->globalSignature.size() != 64) abort();
        MinisignSignature trusted = *sig;
        trusted.keyId = key.keyId;  // past the key-id check, into the signature checks
        MinisignVerifier verifier(key, trusted);
        verifier.addData(bytes);
        if (verifier.finish().isEmpty()) abort();  // nobody holds this key's secret
        trustedCommentNames(sig->trustedComment, QStringLiteral("1.2.0"), QStringLiteral("linux-x86_64"));
    }
    if (const auto pk = MinisignPublicKey::parse(bytes)) {
        if (pk->keyId.size() != 8 || pk->key.size() != 32) abort();
    }
    QString error;
    if (const auto m = ReleaseManifest::parse(bytes, QStringLiteral("linux-x86_64"), &error)) {
        if (!m->url.isValid() || m->url.isRelative() || m->signature.isEmpty()) abort();
        if (m->notes && m->notes->size() > ReleaseManifest::kMaxNotesChars) abort();
        isAllowedUpdateUrl(m->url);
    } else if (error.isEmpty()) {
        abort();  // every refusal says why
    }
    if (const auto v = SemVer::parse(QString::fromUtf8(bytes.left(512)))) {
        const auto again = SemVer::parse(v->toString());
        if (!again || SemVer::compare(*v, *again) != 0) abort();
    }
    return 0;
}
