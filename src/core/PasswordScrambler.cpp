/*
 * Turns a password into text and back: the UTF-8 bytes are XOR-ed with the key, which repeats byte
 * by byte, and then Base64-encoded. unscramble() undoes both steps in reverse order and rejects
 * input that does not round-trip to valid UTF-8.
 */
#include "PasswordScrambler.h"

#include <QByteArray>
#include <QStringDecoder>

namespace lumova {

PasswordScrambler::PasswordScrambler(QByteArray key) : m_key(std::move(key)) {
    // An empty key is replaced by a one-byte key, so the modulo in the loops never divides by
    // zero.
    if (m_key.isEmpty()) m_key = QByteArrayLiteral("\x5a");
}

QString PasswordScrambler::scramble(const QString& password) const {
    QByteArray bytes = password.toUtf8();
    // The key repeats: with a 3-byte key, byte 4 uses key[1] because 4 % 3 = 1.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ m_key[i % m_key.size()]);
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> PasswordScrambler::unscramble(const QString& scrambled) const {
    const auto decoded = QByteArray::fromBase64Encoding(scrambled.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Malformed Base64 gives nothing. Empty input also gives nothing, even though it would decode
    // to zero bytes.
    if (!decoded || scrambled.isEmpty()) return std::nullopt;
    QByteArray bytes = *decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ m_key[i % m_key.size()]);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 after the XOR, for example when a different key was used,
    // give nothing instead of replacement characters.
    if (utf8.hasError()) return std::nullopt;
    return text;
}

}  // namespace lumova
