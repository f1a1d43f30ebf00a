#pragma once

#include <QByteArray>
#include <QString>

namespace lumova::service {

// Bytes from the operating system's cryptographic random source.
QByteArray randomBytes(int count);

// Random identifier text: `bytes` random bytes as lower-case hex.
QString randomHex(int bytes);

// A fresh bearer token: 32 random bytes, base64url without padding.
QString newToken();

// SHA-256 of a token. Only digests are kept, in memory and on disk.
QByteArray tokenDigest(const QString& token);

// Salted, stretched password hash (PBKDF2-HMAC-SHA256).
QByteArray hashPassword(const QString& password, const QByteArray& salt);

// Compares without an early exit, so the time taken does not tell how much matched.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace lumova::service
