#pragma once

#include <QString>

namespace lumova {

// Temporary folders that only the current user can enter: <temp>/lumova-<uid>/<name>, mode 0700.
// Returns an empty string when such a folder cannot be made safely (for example when the base
// exists but belongs to someone else or is a symbolic link).
QString privateTempDir(const QString& name);

// A file name in `dir` that does not exist yet: "stem.ext", then "stem-1.ext", "stem-2.ext" …
QString nextFreeFileName(const QString& dir, const QString& stem, const QString& extension);

}  // namespace lumova
