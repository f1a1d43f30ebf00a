#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>

// One local read of the agent's file tool, done synchronously on a worker thread: the status of
// the path, a directory listing, the text of a text file, the text of a document, or the bytes of
// a picture that the caller uploads. Only regular files and directories are touched, and every
// read is capped before anything is allocated.
namespace lumova::localfiles {

inline constexpr int kTextLimit = 204800;             // characters shown (200 KiB)
inline constexpr qint64 kTextReadBytes = 800 * 1024;  // enough bytes for kTextLimit characters
inline constexpr int kMaxListEntries = 200;
inline constexpr int kFsErrorChars = 240;
inline constexpr int kErrorChars = 300;
inline constexpr qint64 kMaxImageBytes = 20LL * 1024 * 1024;

// The 47 extensions read as plain text (with their dot).
const QStringList& textExtensions();
bool isImageName(const QString& name);
// The upload MIME type of a picture by its extension.
QString imageMimeType(const QString& extension);

// The answer of one read. `ok` with exactly one of content, list or url; otherwise `error`.
struct LocalReadResult {
    bool ok = false;
    QString content;
    QJsonArray list;
    bool hasList = false;
    QString url;
    QString error;

    // A picture waiting for its upload (the caller turns it into `url`).
    bool needsUpload = false;
    QByteArray uploadBytes;
    QString uploadName;
    QString uploadMime;

    static LocalReadResult failure(const QString& error);
    // The "local_read_response" frame: id, ok, and content/list/url when ok, error when not.
    QJsonObject responseFrame(const QString& id) const;
    // The response's members without the frame's type and id (for the command line).
    QJsonObject fields() const;
};

struct ReadOptions {
    QString home;                                // the user's home folder, for "~"
    const std::atomic_bool* cancel = nullptr;    // polled between steps and chunks
};

// The path as the tool sees it: cleaned and with "~" expanded.
QString toolPath(const QString& agentPath, const QString& home);

// Reads `path` the way the agent asked: `kind` "list" lists, any other value reads.
LocalReadResult readLocalPath(const QString& path, const QString& kind, const ReadOptions& options);

// The same with the file system path already resolved: `shownPath` goes into messages,
// `fsPath` (canonical, when it could be resolved) is what is opened.
LocalReadResult readResolvedPath(const QString& shownPath, const QString& fsPath, const QString& kind,
                                 const ReadOptions& options);

// The canonical form of a tool path: symbolic links resolved and "." / ".." removed. A path that
// does not exist keeps its missing tail (lexically cleaned) after its deepest existing folder's
// canonical form. Relative paths are taken from the working folder. Empty for an empty path.
QString canonicalLocalPath(const QString& toolPath);

// The 200 KiB cap of document text: whole up to kTextLimit characters, otherwise the first ones
// and a note of the full size.
QString capDocumentText(const QString& text);
// The document answer: "【name 解析结果】", a line break and the capped text.
QString documentContent(const QString& name, const QString& text);
// The error for an extension that is neither text, document nor picture.
QString unsupportedFormatError(const QString& extension);

}  // namespace lumova::localfiles
