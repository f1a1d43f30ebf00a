#pragma once

#include <QString>

namespace lumova::preview {

// Whether an error (its name and message together) is a password or encryption error: one of the
// words password, encrypted, encrypt, protected, decrypt, permission as a whole word
// (case-insensitive), or 加密, 密码, 受保护 anywhere.
bool isPasswordError(const QString& name, const QString& message);
inline bool isPasswordError(const QString& message) { return isPasswordError({}, message); }

}  // namespace lumova::preview
