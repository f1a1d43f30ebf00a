/*
 * Supplies the service's secret material: random bytes drawn one at a time from the system
 * generator, hex identifiers and unpadded base64url tokens built from them, SHA-256 token digests,
 * PBKDF2 password hashes, and a byte comparison that always walks the full length.
 */
#include "Secrets.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace lumova::service {

namespace {
// hashPassword uses these two values: 10000 PBKDF2 rounds and a 32-byte result, which is the
// length of one SHA-256 output.
constexpr int kPasswordIterations = 10000;
constexpr int kPasswordHashBytes = 32;
}  // namespace

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(gen->bounded(256));
    return bytes;
}

QString randomHex(int bytes) {
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

QString newToken() {
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray tokenDigest(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray hashPassword(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPasswordIterations, kPasswordHashBytes);
}

// Only differing lengths return early. For equal lengths, each byte pair's XOR is ORed into diff,
// and diff stays 0 only when every byte matched.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

}  // namespace lumova::service
