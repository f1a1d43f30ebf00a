#pragma once

#include <QString>
#include <optional>

namespace lumova {

// The stored form of a remembered password: UTF-8 bytes XOR-ed with a 23-character key, in Base64.
// This is obfuscation, not protection: the scrambled text itself lives in the OS keychain.
class PasswordScrambler {
public:
    explicit PasswordScrambler(QByteArray key);
    QString scramble(const QString& password) const;
    // Nothing when the text is not what scramble() produces.
    std::optional<QString> unscramble(const QString& scrambled) const;

private:
    QByteArray m_key;
};

}  // namespace lumova
