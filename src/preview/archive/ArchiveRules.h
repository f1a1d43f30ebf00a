#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace lumova::preview {

// Limits of the archive browser.
inline constexpr qint64 kArchiveInlineLimit = 62914560;                 // 60 MiB shown inline
inline constexpr qint64 kArchivePreviewCap = kArchiveInlineLimit + 1;   // extraction stops here
inline constexpr qint64 kArchiveDefaultDownloadCap = 256LL * 1024 * 1024;
inline constexpr int kArchiveMaxEntries = 100000;                       // headers read per listing

// An entry path as shown and searched: "/"-separated, with backslashes read as separators, and
// without a drive letter, a leading "/", empty, "." or ".." segments, NUL or other control
// characters. "./docs/a.txt" (GNU tar) becomes "docs/a.txt"; "../../x" becomes "x";
// "C:\\Windows\\x.ini" becomes "Windows/x.ini". Never used as a path on disk.
QString normalizedEntryPath(const QString& raw);

// Whether a normalised path has a segment beginning with "." (.DS_Store, .git/…, __MACOSX/._b).
bool isHiddenEntryPath(const QString& path);

// The text after the last "/" (the whole path when there is none), and the text before it.
QString entryBaseName(const QString& path);
QString entryFolder(const QString& path);

// The text after the name's last "." lower-cased; a name without "." gives the whole name.
QString entryExtension(const QString& name);
// The entry's type by extension; "application/octet-stream" for anything unknown.
QString entryMimeType(const QString& name);
// The row icon by extension: "image", "word", "excel", "powerpoint", "pdf", "audio", "video",
// "markdown", "json", "html", "text", or "file".
QString entryIconKind(const QString& name);

// An entry name's bytes as text: UTF-8 when they are well-formed UTF-8, else GB18030 (ZIPs made
// on Chinese Windows store names in the system code page without saying so).
QString decodeEntryName(QByteArrayView raw);

// The name of the single member of a compressed file that is no archive: the file name without
// its compression suffix ("notes.txt.gz" → "notes.txt"); "data" when nothing is left.
QString loneMemberName(const QString& archiveName);

// Whether `path` matches a search: the query trimmed and lower-cased is contained in the path
// lower-cased; an empty query matches everything.
QString normalizedQuery(const QString& query);
bool entryMatches(const QString& lowerPath, const QString& normalizedQuery);

// Whether a library error is about a password or encryption (pass, pwd, encrypt, 密码, 加密,
// case-insensitive, anywhere). `atExtraction` also counts "Unsupported block header", which is
// how a wrongly or un-decrypted block shows while reading data.
bool isArchivePasswordMessage(const QString& message, bool atExtraction = false);

// Sizes in rows: from 1 MiB the MiB value (whole from 10 MiB, else one decimal) and " MB"; below
// that the KiB value rounded, at least 1, and " KB"; "0 B" for nothing.
QString entrySizeText(qint64 bytes);

// The browser's texts.
QString archiveHeaderText(bool loading, bool failed, bool passwordMode, int count);
QString archiveLargeEntryToast(qint64 bytes);
QString archiveUnsupportedEncryptionText(const QString& format);

}  // namespace lumova::preview
