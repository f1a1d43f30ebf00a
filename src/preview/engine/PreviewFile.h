#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumova::preview {

// What a caller hands to the preview: a URL text, a file on disk, an in-memory blob (bytes with an
// optional type of their own but no name) or raw bytes.
struct PreviewSource {
    enum class Kind { Url, LocalFile, Blob, Bytes };

    Kind kind = Kind::Bytes;
    QString text;       // the URL text (Url) or the local path (LocalFile)
    QByteArray data;    // the bytes (Blob, Bytes)
    QString blobType;   // a blob's own MIME type (Blob only)

    static PreviewSource url(const QString& urlText);
    static PreviewSource localFile(const QString& path);
    static PreviewSource blob(const QByteArray& data, const QString& ownType = {});
    static PreviewSource bytes(const QByteArray& data);
    // A command-line argument or a QML string: "http(s)://…" and "file:" texts are URLs (file: is
    // turned into a local path), anything else is a local path.
    static PreviewSource fromUserText(const QString& text);
};

// One entry of a file list: a source with an optional given name and MIME type.
struct PreviewEntry {
    PreviewSource source;
    QString fileName;
    QString mimeType;
};

// The preview file descriptor: the one file record shared by the engine and every renderer.
class PreviewFile {
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString extension READ extension CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
    Q_PROPERTY(bool hasSize READ hasSize CONSTANT)
    Q_PROPERTY(qint64 size READ sizeOrZero CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString localPath READ localPath CONSTANT)
    Q_PROPERTY(bool isRemote READ isRemote CONSTANT)
public:
    PreviewFile() = default;

    // Construction rules (name, extension, MIME type, size):
    // - URL text: name = given name, else the last non-empty segment of the text before the first
    //   "?" or "#" split on "/" (scheme and host count as segments), percent-decoded when that
    //   succeeds and raw otherwise, else "remote-file". MIME = given, else the table, else "".
    //   url is set, there is no size and no blob.
    // - Local file: name = given or the file's own name; MIME = given, else the table, else "";
    //   size = the file's size on disk (absent when it cannot be read).
    // - Blob: as a local file, name defaulting to "blob", MIME = given, else the blob's own type,
    //   else the table, else "".
    // - Raw bytes: name = given or "buffer"; MIME = given, else the table, else "".
    static PreviewFile fromUrl(const QString& urlText, const QString& fileName = {},
                               const QString& mimeType = {});
    static PreviewFile fromLocalFile(const QString& path, const QString& fileName = {},
                                     const QString& mimeType = {});
    static PreviewFile fromBlob(const QByteArray& data, const QString& ownType = {},
                                const QString& fileName = {}, const QString& mimeType = {});
    static PreviewFile fromBytes(const QByteArray& data, const QString& fileName = {},
                                 const QString& mimeType = {});
    static PreviewFile fromSource(const PreviewSource& source, const QString& fileName = {},
                                  const QString& mimeType = {});
    static PreviewFile fromEntry(const PreviewEntry& entry) {
        return fromSource(entry.source, entry.fileName, entry.mimeType);
    }

    PreviewSource::Kind sourceKind() const { return m_kind; }
    const QString& name() const { return m_name; }
    const QString& extension() const { return m_extension; }   // lower case, no dot, "" if none
    const QString& mimeType() const { return m_mimeType; }     // "" when unknown
    std::optional<qint64> size() const { return m_size; }
    bool hasSize() const { return m_size.has_value(); }
    qint64 sizeOrZero() const { return m_size.value_or(0); }
    const QString& url() const { return m_url; }               // URL sources only
    bool isRemote() const { return m_kind == PreviewSource::Kind::Url; }
    // Local files: the path on disk. Empty for other sources.
    const QString& localPath() const { return m_localPath; }
    // Blob and byte sources: the bytes (implicitly shared, never copied).
    const QByteArray& data() const { return m_data; }
    // Every non-URL source has a blob (a local file's blob is the file itself).
    bool hasBlob() const { return m_kind != PreviewSource::Kind::Url; }
    // The base name (after the last "/" or "\"), lower-cased: "readme.md", ".gitignore".
    QString baseNameLower() const;
    // The base name up to its first ".": "readme" for README.md, "" for .gitignore.
    QString stemLower() const;

    bool isValid() const { return !m_name.isEmpty(); }

private:
    PreviewSource::Kind m_kind = PreviewSource::Kind::Bytes;
    QString m_name;
    QString m_extension;
    QString m_mimeType;
    std::optional<qint64> m_size;
    QString m_url;
    QString m_localPath;
    QByteArray m_data;
};

// The extension rule: cut the name at the first "?", then at the first "#"; the text after the
// last "." of what remains, lower-cased; no "." gives "". Report.PDF?x=1 → "pdf",
// .gitignore → "gitignore", Makefile → "".
QString extensionOfName(QStringView name);

// The name a URL text gets when the caller gives none (see PreviewFile::fromUrl).
QString nameFromUrlText(QStringView urlText);

// The built-in extension → MIME type table (269 entries). Used only when neither the caller nor
// the file itself declares a type. Returns "" for unknown extensions. `extension` is matched
// as given (callers pass the lower-case extension).
QString mimeByExtension(QStringView extension);
// Every entry of the table, in table order (for tools and tests).
QList<QPair<QString, QString>> mimeTable();

}  // namespace lumova::preview

Q_DECLARE_METATYPE(lumova::preview::PreviewFile)
