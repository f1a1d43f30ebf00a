/*
 * Parses minisign keys and signatures from text and checks a byte stream against them with
 * libsodium. Both parsers unwrap a Base64-encoded file, split it into lines, strictly decode the
 * Base64 lines and check lengths and algorithm tags. MinisignVerifier is fed through addData and
 * ended with finish: "ED" keeps a running BLAKE2b-512 state, "Ed" a copy of the bytes. finish
 * checks the key id, the file signature, then the global signature over signature plus trusted
 * comment.
 */
#include "Minisign.h"

#include <QFile>
#include <QIODevice>
#include <QList>

#include <sodium.h>

namespace lumova {

namespace {

constexpr QByteArrayView kUntrusted = "untrusted comment:";
constexpr QByteArrayView kTrusted = "trusted comment: ";
// Decoded key line: 2 algorithm bytes, 8 key-id bytes and 32 key bytes, 42 in all; a signature
// line carries 64 signature bytes instead, 74 in all.
constexpr qsizetype kKeyBytes = 2 + 8 + 32;
constexpr qsizetype kSigBytes = 2 + 8 + 64;

bool sodiumReady() {
    // sodium_init runs once, on first use, and its result is kept for every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Returns false so callers can write fail(error, text), std::nullopt and hand back nullopt with
// the message set.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Strict Base64 (no spaces, no URL alphabet); empty on error.
QByteArray strictBase64(QByteArrayView text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QList<QByteArray> lines(QByteArrayView text) {
    QList<QByteArray> out;
    for (QByteArray line : text.toByteArray().split('\n')) {
        // Lines lose a trailing CR and trailing empty lines are dropped, so "a\r\nb\n\n" gives
        // ["a", "b"].
        if (line.endsWith('\r')) line.chop(1);
        out.append(line);
    }
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// Text that is not itself the file may be the file Base64 encoded.
QByteArray unwrap(QByteArrayView text) {
    const QByteArray trimmed = text.trimmed().toByteArray();
    if (trimmed.startsWith(kUntrusted.toByteArray())) return trimmed;
    if (trimmed.contains('\n')) return trimmed;
    const QByteArray decoded = strictBase64(trimmed);
    // A bare key line decodes too, but not to text starting with the comment, so it is returned
    // unchanged.
    if (decoded.startsWith(kUntrusted.toByteArray())) return decoded;
    return trimmed;
}

QString hexId(const QByteArray& id) {
    QByteArray reversed(id.size(), '\0');
    // The id bytes are read as a little-endian number: bytes 01 00 00 00 00 00 00 00 print as "1".
    for (qsizetype i = 0; i < id.size(); ++i) reversed[i] = id[id.size() - 1 - i];
    // As minisign prints it: a 64-bit number in hex, without leading zeros.
    QString hex = QString::fromLatin1(reversed.toHex().toUpper());
    while (hex.size() > 1 && hex.front() == u'0') hex.remove(0, 1);
    return hex;
}

}  // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::parse(QByteArrayView input, QString* error) {
    if (input.size() > 4096) return fail(error, QStringLiteral("公钥过长")), std::nullopt;
    const QList<QByteArray> ls = lines(unwrap(input));
    QByteArray keyLine;
    // Two lines need the comment first, one line is the key line alone, and any other count is
    // refused.
    if (ls.size() == 2 && ls[0].startsWith(kUntrusted.toByteArray())) keyLine = ls[1].trimmed();
    else if (ls.size() == 1) keyLine = ls[0].trimmed();
    else return fail(error, QStringLiteral("公钥格式不正确")), std::nullopt;
    const QByteArray raw = strictBase64(keyLine);
    if (raw.size() != kKeyBytes || !raw.startsWith("Ed"))
        return fail(error, QStringLiteral("公钥格式不正确")), std::nullopt;
    return MinisignPublicKey{raw.mid(2, 8), raw.mid(10, 32)};
}

QString MinisignPublicKey::keyIdText() const { return hexId(keyId); }

std::optional<MinisignSignature> MinisignSignature::parse(QByteArrayView input, QString* error) {
    if (input.size() > kMaxTextBytes) return fail(error, QStringLiteral("签名过长")), std::nullopt;
    const QList<QByteArray> ls = lines(unwrap(input));
    // Exactly four lines; the trusted comment keeps the text after its prefix, already without a
    // CR.
    if (ls.size() != 4 || !ls[0].startsWith(kUntrusted.toByteArray()) || !ls[2].startsWith(kTrusted.toByteArray()))
        return fail(error, QStringLiteral("签名格式不正确")), std::nullopt;
    const QByteArray raw = strictBase64(ls[1].trimmed());
    const QByteArray global = strictBase64(ls[3].trimmed());
    if (raw.size() != kSigBytes || global.size() != 64)
        return fail(error, QStringLiteral("签名格式不正确")), std::nullopt;
    MinisignSignature sig;
    // "ED" marks a prehashed signature, "Ed" a legacy one; any other tag is refused.
    if (raw.startsWith("ED")) sig.prehashed = true;
    else if (!raw.startsWith("Ed")) return fail(error, QStringLiteral("不支持的签名算法")), std::nullopt;
    sig.keyId = raw.mid(2, 8);
    sig.signature = raw.mid(10, 64);
    sig.trustedComment = ls[2].mid(kTrusted.size());
    sig.globalSignature = global;
    return sig;
}

QString MinisignSignature::keyIdText() const { return hexId(keyId); }

struct MinisignVerifier::State {
    crypto_generichash_state hash;
    QByteArray legacy;
};

MinisignVerifier::MinisignVerifier(MinisignPublicKey key, MinisignSignature signature)
    : m_key(std::move(key)), m_sig(std::move(signature)), m_state(std::make_unique<State>()) {
    // The hash is set up only for prehashed signatures, unkeyed, with the 64-byte output that
    // finish verifies against.
    if (sodiumReady() && m_sig.prehashed) crypto_generichash_init(&m_state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

MinisignVerifier::~MinisignVerifier() {
    if (m_state) sodium_memzero(&m_state->hash, sizeof m_state->hash);
}

void MinisignVerifier::addData(QByteArrayView bytes) {
    m_bytes += bytes.size();
    if (m_sig.prehashed) {
        crypto_generichash_update(&m_state->hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  size_t(bytes.size()));
    } else if (!m_tooLarge) {
        // Past kMaxLegacyBytes the copy is dropped and later bytes ignored; finish then refuses
        // the file.
        if (m_bytes > kMaxLegacyBytes) {
            m_tooLarge = true;
            m_state->legacy = QByteArray();
        } else {
            m_state->legacy.append(bytes.data(), bytes.size());
        }
    }
}

QString MinisignVerifier::finish() {
    if (!sodiumReady()) return QStringLiteral("签名校验组件无法初始化");
    if (m_key.key.size() != 32 || m_key.keyId.size() != 8) return QStringLiteral("公钥无效");
    if (m_sig.keyId != m_key.keyId)
        return QStringLiteral("签名的密钥（%1）不是受信任的密钥（%2）").arg(m_sig.keyIdText(), m_key.keyIdText());
    const auto* pk = reinterpret_cast<const unsigned char*>(m_key.key.constData());
    const auto* sig = reinterpret_cast<const unsigned char*>(m_sig.signature.constData());
    int verdict = -1;
    if (m_sig.prehashed) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&m_state->hash, digest, sizeof digest);
        verdict = crypto_sign_verify_detached(sig, digest, sizeof digest, pk);
    } else {
        if (m_tooLarge) return QStringLiteral("旧格式签名（Ed）的文件过大，无法校验");
        verdict = crypto_sign_verify_detached(
            sig, reinterpret_cast<const unsigned char*>(m_state->legacy.constData()),
            size_t(m_state->legacy.size()), pk);
        // The legacy copy is released as soon as it has been checked.
        m_state->legacy = QByteArray();
    }
    if (verdict != 0) return QStringLiteral("签名校验失败：文件与签名不符");
    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // changed comment fails here even when the file matches.
    const QByteArray signedComment = m_sig.signature + m_sig.trustedComment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(m_sig.globalSignature.constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    size_t(signedComment.size()), pk) != 0)
        return QStringLiteral("签名校验失败：可信注释与全局签名不符");
    return {};
}

QString MinisignVerifier::verifyDevice(QIODevice& device) {
    // One 1 MiB buffer is reused for every read; a read of 0 ends the stream, a negative one is an
    // error.
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0) return QStringLiteral("读取文件失败：%1").arg(device.errorString());
        if (n == 0) break;
        addData(QByteArrayView(buffer.constData(), n));
    }
    return finish();
}

QString verifyMinisignFile(const QString& path, QByteArrayView signatureText, QByteArrayView publicKeyText,
                           QByteArray* trustedComment) {
    QString error;
    // The key is parsed before the signature, so a bad key's message wins; trustedComment is set
    // only on success.
    const auto key = MinisignPublicKey::parse(publicKeyText, &error);
    if (!key) return error;
    const auto sig = MinisignSignature::parse(signatureText, &error);
    if (!sig) return error;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("无法打开文件：%1").arg(file.errorString());
    MinisignVerifier verifier(*key, *sig);
    error = verifier.verifyDevice(file);
    if (error.isEmpty() && trustedComment) *trustedComment = sig->trustedComment;
    return error;
}

}  // namespace lumova
