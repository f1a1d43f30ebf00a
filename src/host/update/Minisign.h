#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace lumova {

// minisign public keys and signatures, verified with libsodium (Ed25519 and BLAKE2b-512).
//
// A public key: the key file ("untrusted comment: …" and the Base64 key line), that file Base64
// encoded (the form built into the program), or the key line alone. A signature: the four-line
// .sig file ("untrusted comment:", the signature line, "trusted comment:", the global signature),
// or that file Base64 encoded. "Ed" signatures sign the file itself, "ED" its BLAKE2b-512 hash.
struct MinisignPublicKey {
    QByteArray keyId;  // 8 bytes, as stored
    QByteArray key;    // 32 bytes

    static std::optional<MinisignPublicKey> parse(QByteArrayView text, QString* error = nullptr);
    // The key id as minisign prints it (upper-case hex of the 64-bit number, no leading zeros).
    QString keyIdText() const;
};

struct MinisignSignature {
    bool prehashed = false;      // "ED": over the BLAKE2b-512 hash of the file
    QByteArray keyId;            // 8 bytes
    QByteArray signature;        // 64 bytes
    QByteArray trustedComment;   // the text after "trusted comment: "
    QByteArray globalSignature;  // 64 bytes, over signature + trusted comment

    static constexpr qsizetype kMaxTextBytes = 8 * 1024;
    static std::optional<MinisignSignature> parse(QByteArrayView text, QString* error = nullptr);
    QString keyIdText() const;
};

// Verifies a file fed piece by piece, reading it once: "ED" hashes as the bytes arrive, "Ed"
// (legacy) keeps them, up to kMaxLegacyBytes, because Ed25519 needs the whole message.
class MinisignVerifier {
public:
    static constexpr qint64 kMaxLegacyBytes = 256LL * 1024 * 1024;

    MinisignVerifier(MinisignPublicKey key, MinisignSignature signature);
    ~MinisignVerifier();
    MinisignVerifier(const MinisignVerifier&) = delete;
    MinisignVerifier& operator=(const MinisignVerifier&) = delete;

    void addData(QByteArrayView bytes);
    // Empty when the signature is valid for the bytes fed so far and its trusted comment is
    // signed too; otherwise why not. The key id is checked before anything else.
    QString finish();

    // Reads `device` to its end through the verifier (1 MiB pieces).
    QString verifyDevice(QIODevice& device);

private:
    struct State;
    MinisignPublicKey m_key;
    MinisignSignature m_sig;
    std::unique_ptr<State> m_state;
    qint64 m_bytes = 0;
    bool m_tooLarge = false;
};

// Convenience: the file at `path` against a signature and key given as text (see above).
QString verifyMinisignFile(const QString& path, QByteArrayView signatureText, QByteArrayView publicKeyText,
                           QByteArray* trustedComment = nullptr);

}  // namespace lumova
