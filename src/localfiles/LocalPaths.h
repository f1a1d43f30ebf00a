#pragma once

#include <QString>
#include <QStringList>

// Path rules of the agent's local file access: how the agent's path text is cleaned, how grant
// paths compare, which directory a grant covers and which directories are never remembered.
// Pure string work: nothing here touches the file system.
namespace lumova::localfiles {

// Trims; removes one pair of matching double or single quotes around the text (and trims again);
// a "file://" prefix is removed and the rest percent-decoded (as UTF-8). When decoding fails
// (a stray "%", an escape that is not two hex digits, bytes that are not UTF-8) only the prefix
// goes.
QString cleanLocalPath(const QString& path);

// cleanLocalPath, every "\" as "/", trailing "/" removed, a leading drive letter lower-cased.
QString normalizeGrantPath(const QString& path);

// "~" alone is `home`; "~/…" and "~\…" start in `home` (its trailing separators removed).
QString expandHome(const QString& cleanedPath, const QString& home);

// The last component (split on "/" and "\"), or "file" when that is empty.
QString nameOfPath(const QString& path);

// The lower-cased last "." with the letters and digits after it at the end of `name`, or "".
QString extensionOf(const QString& name);

// The directory a successful read remembers: the path (with "/" separators, without trailing
// ones) cut before its last "/". A URL-style prefix ("x://") is never cut into; a path whose only
// "/" is the first character has "/" as its parent.
QString parentForGrant(const QString& path);

// True when `grant` (normalised) covers `path` (normalised): equal, or `path` begins with
// `grant` + "/". A path with a "." or ".." component is never covered (on the host that may be a
// file name holding "\", which normalisation turned into separators).
bool grantCovers(const QString& grant, const QString& path);
// True when a "/"-separated component of `path` is "." or "..".
bool hasDotComponent(QStringView path);

// Directories that are never remembered as a whole: "/" (and the empty path), a drive root, the
// home folder and every folder above it. `homes` are the home folder's spellings (as given and
// canonical), normalised or not.
bool isForbiddenGrant(const QString& directory, const QStringList& homes);

}  // namespace lumova::localfiles
