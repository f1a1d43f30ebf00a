/*
 * Builds PreviewFile records from URLs, local paths, blobs and byte buffers, filling in a display
 * name, a lower-case extension and a MIME type wherever the caller left them empty. A static
 * extension-to-MIME table backs both the lookup hash and the mimeTable() list that other code
 * scans. The factories share one pattern: the caller's file name wins over a derived one, the
 * extension always comes from that final name, and the caller's MIME type wins over a table
 * lookup. URL names come from the last path segment, percent-decoded strictly, with the query and
 * fragment ignored.
 */
#include "PreviewFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QHash>
#include <QUrl>

namespace lumova::preview {
namespace {

// One table row as raw UTF-16 literals, so the table stays constexpr and builds no QString until
// it is used.
struct MimeEntry {
    const char16_t* extension;
    const char16_t* mimeType;
};

// The extension → MIME type table, grouped by kind: images; video and streams; audio; page
// documents; plain text and configuration; source code; geodata and diagrams; archives; word
// processing; spreadsheets; presentations; mail; 3D and CAD; fonts and other data.
constexpr MimeEntry kMimeTable[] = {
    {u"jpg", u"image/jpeg"},
    {u"jpeg", u"image/jpeg"},
    {u"jfif", u"image/jpeg"},
    {u"pjpe", u"image/pjpeg"},
    {u"pjpeg", u"image/pjpeg"},
    {u"png", u"image/png"},
    {u"gif", u"image/gif"},
    {u"webp", u"image/webp"},
    {u"avif", u"image/avif"},
    {u"jxl", u"image/jxl"},
    {u"svg", u"image/svg+xml"},
    {u"bmp", u"image/bmp"},
    {u"ico", u"image/x-icon"},
    {u"cur", u"image/x-icon"},
    {u"tif", u"image/tiff"},
    {u"tiff", u"image/tiff"},
    {u"apng", u"image/apng"},
    {u"heic", u"image/heic"},
    {u"heif", u"image/heif"},
    {u"dxf", u"image/vnd.dxf"},
    {u"psd", u"image/vnd.adobe.photoshop"},
    {u"psb", u"image/vnd.adobe.photoshop"},
    {u"mp4", u"video/mp4"},
    {u"mpg", u"video/mpeg"},
    {u"mpeg", u"video/mpeg"},
    {u"mpe", u"video/mpeg"},
    {u"mpv", u"video/mpv"},
    {u"webm", u"video/webm"},
    {u"ogv", u"video/ogg"},
    {u"mov", u"video/quicktime"},
    {u"m4v", u"video/x-m4v"},
    {u"avi", u"video/x-msvideo"},
    {u"mkv", u"video/x-matroska"},
    {u"flv", u"video/x-flv"},
    {u"wmv", u"video/x-ms-wmv"},
    {u"3gp", u"video/3gpp"},
    {u"3g2", u"video/3gpp2"},
    {u"m2ts", u"video/mp2t"},
    {u"m3u8", u"application/vnd.apple.mpegurl"},
    {u"ogg", u"audio/ogg"},
    {u"oga", u"audio/ogg"},
    {u"mp3", u"audio/mpeg"},
    {u"wav", u"audio/wav"},
    {u"aif", u"audio/aiff"},
    {u"aiff", u"audio/aiff"},
    {u"aifc", u"audio/aiff"},
    {u"aac", u"audio/aac"},
    {u"m4a", u"audio/mp4"},
    {u"flac", u"audio/flac"},
    {u"opus", u"audio/opus"},
    {u"weba", u"audio/webm"},
    {u"amr", u"audio/amr"},
    {u"mid", u"audio/midi"},
    {u"midi", u"audio/midi"},
    {u"caf", u"audio/x-caf"},
    {u"au", u"audio/basic"},
    {u"snd", u"audio/basic"},
    {u"wma", u"audio/x-ms-wma"},
    {u"pdf", u"application/pdf"},
    {u"epub", u"application/epub+zip"},
    {u"xps", u"application/vnd.ms-xpsdocument"},
    {u"oxps", u"application/oxps"},
    {u"ofd", u"application/ofd"},
    {u"ai", u"application/postscript"},
    {u"eps", u"application/postscript"},
    {u"ps", u"application/postscript"},
    {u"txt", u"text/plain"},
    {u"log", u"text/plain"},
    {u"env", u"text/plain"},
    {u"gitignore", u"text/plain"},
    {u"dockerignore", u"text/plain"},
    {u"npmrc", u"text/plain"},
    {u"yarnrc", u"text/plain"},
    {u"pnpmrc", u"text/plain"},
    {u"editorconfig", u"text/plain"},
    {u"browserslistrc", u"text/plain"},
    {u"conf", u"text/plain"},
    {u"config", u"text/plain"},
    {u"properties", u"text/plain"},
    {u"lock", u"text/plain"},
    {u"ini", u"text/plain"},
    {u"vue", u"text/plain"},
    {u"svelte", u"text/plain"},
    {u"astro", u"text/plain"},
    {u"ps1", u"text/plain"},
    {u"bat", u"text/plain"},
    {u"cmd", u"text/plain"},
    {u"dockerfile", u"text/plain"},
    {u"nginxconf", u"text/plain"},
    {u"gradle", u"text/plain"},
    {u"prettierrc", u"application/json"},
    {u"eslintrc", u"application/json"},
    {u"stylelintrc", u"application/json"},
    {u"json", u"application/json"},
    {u"jsonc", u"application/json"},
    {u"tldraw", u"application/json"},
    {u"json5", u"application/json5"},
    {u"ipynb", u"application/x-ipynb+json"},
    {u"jsonl", u"application/x-ndjson"},
    {u"ndjson", u"application/x-ndjson"},
    {u"xml", u"application/xml"},
    {u"yaml", u"text/yaml"},
    {u"yml", u"text/yaml"},
    {u"csv", u"text/csv"},
    {u"tsv", u"text/tab-separated-values"},
    {u"md", u"text/markdown"},
    {u"markdown", u"text/markdown"},
    {u"toml", u"application/toml"},
    {u"proto", u"text/x-protobuf"},
    {u"tf", u"text/x-hcl"},
    {u"tfvars", u"text/x-hcl"},
    {u"hcl", u"text/x-hcl"},
    {u"tex", u"application/x-tex"},
    {u"latex", u"application/x-tex"},
    {u"bib", u"text/x-bibtex"},
    {u"gv", u"text/vnd.graphviz"},
    {u"http", u"message/http"},
    {u"ics", u"text/calendar"},
    {u"vcf", u"text/vcard"},
    {u"diff", u"text/x-diff"},
    {u"patch", u"text/x-diff"},
    {u"pem", u"application/x-pem-file"},
    {u"crt", u"application/x-x509-ca-cert"},
    {u"cer", u"application/pkix-cert"},
    {u"css", u"text/css"},
    {u"scss", u"text/css"},
    {u"less", u"text/css"},
    {u"js", u"text/javascript"},
    {u"mjs", u"text/javascript"},
    {u"cjs", u"text/javascript"},
    {u"jsx", u"text/javascript"},
    {u"ts", u"text/typescript"},
    {u"tsx", u"text/typescript"},
    {u"htm", u"text/html"},
    {u"html", u"text/html"},
    {u"py", u"text/x-python"},
    {u"java", u"text/x-java-source"},
    {u"go", u"text/x-go"},
    {u"rs", u"text/rust"},
    {u"rb", u"text/x-ruby"},
    {u"swift", u"text/x-swift"},
    {u"kt", u"text/x-kotlin"},
    {u"kts", u"text/x-kotlin"},
    {u"scala", u"text/x-scala"},
    {u"lua", u"text/x-lua"},
    {u"r", u"text/x-r"},
    {u"dart", u"text/x-dart"},
    {u"elm", u"text/x-elm"},
    {u"ex", u"text/x-elixir"},
    {u"exs", u"text/x-elixir"},
    {u"clj", u"text/x-clojure"},
    {u"cljs", u"text/x-clojure"},
    {u"erl", u"text/x-erlang"},
    {u"hrl", u"text/x-erlang"},
    {u"fs", u"text/x-fsharp"},
    {u"fsx", u"text/x-fsharp"},
    {u"hs", u"text/x-haskell"},
    {u"lhs", u"text/x-haskell"},
    {u"php", u"application/x-httpd-php"},
    {u"c", u"text/x-c"},
    {u"h", u"text/x-c"},
    {u"cpp", u"text/x-c++src"},
    {u"hpp", u"text/x-c++hdr"},
    {u"cs", u"text/x-csharp"},
    {u"sql", u"application/sql"},
    {u"sh", u"application/x-sh"},
    {u"bash", u"application/x-sh"},
    {u"zsh", u"application/x-sh"},
    {u"fish", u"application/x-sh"},
    {u"graphql", u"application/graphql"},
    {u"gql", u"application/graphql"},
    {u"geojson", u"application/geo+json"},
    {u"topojson", u"application/topo+json"},
    {u"kml", u"application/vnd.google-earth.kml+xml"},
    {u"kmz", u"application/vnd.google-earth.kmz"},
    {u"gpx", u"application/gpx+xml"},
    {u"shp", u"application/octet-stream"},
    {u"drawio", u"application/vnd.jgraph.mxfile"},
    {u"dio", u"application/vnd.jgraph.mxfile"},
    {u"excalidraw", u"application/vnd.excalidraw+json"},
    {u"zip", u"application/zip"},
    {u"rar", u"application/vnd.rar"},
    {u"7z", u"application/x-7z-compressed"},
    {u"tar", u"application/x-tar"},
    {u"gz", u"application/gzip"},
    {u"tgz", u"application/gzip"},
    {u"bz2", u"application/x-bzip2"},
    {u"xz", u"application/x-xz"},
    {u"docx", u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {u"docm", u"application/vnd.ms-word.document.macroenabled.12"},
    {u"dotx", u"application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {u"dotm", u"application/vnd.ms-word.template.macroenabled.12"},
    {u"dot", u"application/msword"},
    {u"doc", u"application/msword"},
    {u"rtf", u"application/rtf"},
    {u"odt", u"application/vnd.oasis.opendocument.text"},
    {u"fodt", u"application/vnd.oasis.opendocument.text-flat-xml"},
    {u"wps", u"application/vnd.ms-works"},
    {u"xlsx", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {u"xltx", u"application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {u"xls", u"application/vnd.ms-excel"},
    {u"xlt", u"application/vnd.ms-excel"},
    {u"et", u"application/vnd.ms-excel"},
    {u"xlsm", u"application/vnd.ms-excel.sheet.macroenabled.12"},
    {u"xltm", u"application/vnd.ms-excel.template.macroenabled.12"},
    {u"xlsb", u"application/vnd.ms-excel.sheet.binary.macroenabled.12"},
    {u"ods", u"application/vnd.oasis.opendocument.spreadsheet"},
    {u"fods", u"application/vnd.oasis.opendocument.spreadsheet-flat-xml"},
    {u"numbers", u"application/vnd.apple.numbers"},
    {u"pptx", u"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {u"pptm", u"application/vnd.ms-powerpoint.presentation.macroenabled.12"},
    {u"ppsx", u"application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {u"ppsm", u"application/vnd.ms-powerpoint.slideshow.macroenabled.12"},
    {u"potx", u"application/vnd.openxmlformats-officedocument.presentationml.template"},
    {u"potm", u"application/vnd.ms-powerpoint.template.macroenabled.12"},
    {u"ppt", u"application/vnd.ms-powerpoint"},
    {u"pps", u"application/vnd.ms-powerpoint"},
    {u"dps", u"application/vnd.ms-powerpoint"},
    {u"odp", u"application/vnd.oasis.opendocument.presentation"},
    {u"fodp", u"application/vnd.oasis.opendocument.presentation-flat-xml"},
    {u"key", u"application/vnd.apple.keynote"},
    {u"eml", u"message/rfc822"},
    {u"msg", u"application/vnd.ms-outlook"},
    {u"mbox", u"application/mbox"},
    {u"gltf", u"model/gltf+json"},
    {u"glb", u"model/gltf-binary"},
    {u"stl", u"model/stl"},
    {u"obj", u"model/obj"},
    {u"3ds", u"model/3ds"},
    {u"fbx", u"application/vnd.autodesk.fbx"},
    {u"dae", u"model/vnd.collada+xml"},
    {u"ply", u"application/ply"},
    {u"3mf", u"model/3mf"},
    {u"usdz", u"model/vnd.usdz+zip"},
    {u"usdc", u"model/vnd.usd"},
    {u"usda", u"model/vnd.usd"},
    {u"usd", u"model/vnd.usd"},
    {u"wrl", u"model/vrml"},
    {u"vrml", u"model/vrml"},
    {u"dwg", u"application/acad"},
    {u"dwf", u"model/vnd.dwf"},
    {u"step", u"model/step"},
    {u"stp", u"model/step"},
    {u"iges", u"application/iges"},
    {u"igs", u"application/iges"},
    {u"ifc", u"application/x-step"},
    {u"sat", u"application/sat"},
    {u"sab", u"application/sab"},
    {u"x_t", u"application/x-parasolid"},
    {u"x_b", u"application/x-parasolid"},
    {u"3dm", u"model/vnd.3dm"},
    {u"skp", u"application/vnd.sketchup.skp"},
    {u"sldprt", u"application/sldworks"},
    {u"sldasm", u"application/sldworks"},
    {u"gds", u"application/vnd.gds"},
    {u"oas", u"application/vnd.oasis.layout"},
    {u"oasis", u"application/vnd.oasis.layout"},
    {u"ttf", u"font/ttf"},
    {u"otf", u"font/otf"},
    {u"woff", u"font/woff"},
    {u"woff2", u"font/woff2"},
    {u"eot", u"application/vnd.ms-fontobject"},
    {u"webarchive", u"application/x-webarchive"},
    {u"sqlite", u"application/vnd.sqlite3"},
    {u"sqlite3", u"application/vnd.sqlite3"},
    {u"db", u"application/vnd.sqlite3"},
    {u"wasm", u"application/wasm"},
    {u"parquet", u"application/vnd.apache.parquet"},
    {u"avro", u"application/avro"},
};

// Built once on first use from kMimeTable; as a function-local static, it is initialised only once
// even when first calls run concurrently. Keys are stored exactly as written in the table, so
// lookups need lower-case extensions. QHash::insert would keep the later row if an extension
// appeared twice.
const QHash<QString, QString>& mimeHash() {
    static const QHash<QString, QString> hash = [] {
        QHash<QString, QString> h;
        h.reserve(int(std::size(kMimeTable)));
        for (const auto& e : kMimeTable)
            h.insert(QString::fromUtf16(e.extension), QString::fromUtf16(e.mimeType));
        return h;
    }();
    return hash;
}

// Returns the value of one hex digit in either case, or -1 for anything else; percentDecodeStrict
// treats -1 as a malformed escape.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Strict percent-decoding: every "%" must start a two-digit hex escape and the decoded bytes must
// be UTF-8. Returns nullopt when the text cannot be decoded ("+" stays "+").
std::optional<QString> percentDecodeStrict(QStringView text) {
    // Text with no '%' is returned unchanged, without a UTF-8 round trip.
    if (!text.contains(u'%')) return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A run of literal characters up to the next '%' is appended as UTF-8. i is set to end - 1
        // because the loop's ++i then lands on the '%'.
        if (text[i] != u'%') {
            qsizetype end = i;
            while (end < text.size() && text[end] != u'%') ++end;
            bytes += text.mid(i, end - i).toUtf8();
            i = end - 1;
            continue;
        }
        // An escape needs two characters after the '%'. In "a%4" (size 3) the '%' sits at index 1
        // and 1 + 2 >= 3, so the whole text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The two digits form one byte: "%41" gives 4 * 16 + 1 = 65, the byte for 'A'.
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // All collected bytes are decoded as UTF-8 in one pass, so a character spread over several %XX
    // escapes joins correctly. Bytes that are not valid UTF-8, such as a lone "%FF", set hasError,
    // and the whole text is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

}  // namespace

// The query and fragment are cut first so a dot inside them does not count: "a.pdf?v=1.2" gives
// "pdf". Only the text after the last dot is kept, lowered: "Archive.TAR.GZ" gives "gz",
// ".gitignore" gives "gitignore", and both "Makefile" and "name." give an empty string.
QString extensionOfName(QStringView name) {
    const qsizetype q = name.indexOf(u'?');
    if (q >= 0) name = name.left(q);
    const qsizetype h = name.indexOf(u'#');
    if (h >= 0) name = name.left(h);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {};
    return name.mid(dot + 1).toString().toLower();
}

QString nameFromUrlText(QStringView urlText) {
    qsizetype cut = urlText.size();
    for (qsizetype i = 0; i < urlText.size(); ++i) {
        if (urlText[i] == u'?' || urlText[i] == u'#') {
            cut = i;
            break;
        }
    }
    const QStringView path = urlText.left(cut);
    qsizetype end = path.size();
    while (end > 0) {
        while (end > 0 && path[end - 1] == u'/') --end;
        if (end == 0) break;
        qsizetype begin = end;
        while (begin > 0 && path[begin - 1] != u'/') --begin;
        const QStringView segment = path.mid(begin, end - begin);
        if (!segment.isEmpty()) {
            // A segment that fails strict decoding, such as "100%.txt", is returned as written
            // rather than dropped.
            if (auto decoded = percentDecodeStrict(segment)) return *decoded;
            return segment.toString();
        }
        end = begin;
    }
    // Reached only when the path is empty or all slashes, e.g. "?x=1" or "/".
    return QStringLiteral("remote-file");
}

// Returns an empty string for an extension the table lacks. No lowering happens here, so "PDF"
// misses while "pdf" hits.
QString mimeByExtension(QStringView extension) {
    return mimeHash().value(extension.toString());
}

// Builds a fresh list in table order on every call; matchesOffice reads it only once, into a
// static set.
QList<QPair<QString, QString>> mimeTable() {
    QList<QPair<QString, QString>> list;
    list.reserve(int(std::size(kMimeTable)));
    for (const auto& e : kMimeTable)
        list.append({QString::fromUtf16(e.extension), QString::fromUtf16(e.mimeType)});
    return list;
}

PreviewSource PreviewSource::url(const QString& urlText) {
    PreviewSource s;
    s.kind = Kind::Url;
    s.text = urlText;
    return s;
}

PreviewSource PreviewSource::localFile(const QString& path) {
    PreviewSource s;
    s.kind = Kind::LocalFile;
    s.text = path;
    return s;
}

// ownType is the type the blob itself carries; fromBlob ranks it below an explicit MIME type and
// above the table lookup.
PreviewSource PreviewSource::blob(const QByteArray& data, const QString& ownType) {
    PreviewSource s;
    s.kind = Kind::Blob;
    s.data = data;
    s.blobType = ownType;
    return s;
}

PreviewSource PreviewSource::bytes(const QByteArray& data) {
    PreviewSource s;
    s.kind = Kind::Bytes;
    s.data = data;
    return s;
}

PreviewSource PreviewSource::fromUserText(const QString& text) {
    const QString lower = text.left(8).toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://")) return url(text);
    if (lower.startsWith(u"file:")) return localFile(QUrl(text).toLocalFile());
    return localFile(text);
}

// A URL file gets no bytes or size here. The extension follows the final name, not the URL, so
// fileName "report.pdf" gives a URL ending in "download" the type application/pdf. An unknown
// extension leaves the MIME type empty.
PreviewFile PreviewFile::fromUrl(const QString& urlText, const QString& fileName,
                                 const QString& mimeType) {
    PreviewFile f;
    f.m_kind = PreviewSource::Kind::Url;
    f.m_name = !fileName.isEmpty() ? fileName : nameFromUrlText(urlText);
    f.m_extension = extensionOfName(f.m_name);
    f.m_mimeType = !mimeType.isEmpty() ? mimeType : mimeByExtension(f.m_extension);
    f.m_url = urlText;
    return f;
}

PreviewFile PreviewFile::fromLocalFile(const QString& path, const QString& fileName,
                                       const QString& mimeType) {
    PreviewFile f;
    f.m_kind = PreviewSource::Kind::LocalFile;
    // An empty path, or one ending in a separator, has no file name, so "blob" is used and the
    // extension stays empty.
    const QFileInfo info(path);
    f.m_name = !fileName.isEmpty() ? fileName : info.fileName();
    if (f.m_name.isEmpty()) f.m_name = QStringLiteral("blob");
    f.m_extension = extensionOfName(f.m_name);
    f.m_mimeType = !mimeType.isEmpty() ? mimeType : mimeByExtension(f.m_extension);
    // Size is read only for an existing regular file. For a directory or a missing path, m_size
    // keeps its default.
    if (info.exists() && info.isFile()) f.m_size = info.size();
    f.m_localPath = path;
    return f;
}

PreviewFile PreviewFile::fromBlob(const QByteArray& data, const QString& ownType,
                                  const QString& fileName, const QString& mimeType) {
    PreviewFile f;
    f.m_kind = PreviewSource::Kind::Blob;
    f.m_name = !fileName.isEmpty() ? fileName : QStringLiteral("blob");
    f.m_extension = extensionOfName(f.m_name);
    // Precedence is the caller's type, then the blob's own type, then the table. The default name
    // "blob" has no dot, so with neither type given the MIME type stays empty.
    f.m_mimeType = !mimeType.isEmpty() ? mimeType
                   : !ownType.isEmpty() ? ownType
                                        : mimeByExtension(f.m_extension);
    f.m_size = data.size();
    f.m_data = data;
    return f;
}

PreviewFile PreviewFile::fromBytes(const QByteArray& data, const QString& fileName,
                                   const QString& mimeType) {
    PreviewFile f;
    f.m_kind = PreviewSource::Kind::Bytes;
    // The default name "buffer" has no extension, so an untyped, unnamed buffer gets an empty MIME
    // type, which sniffText treats as untyped.
    f.m_name = !fileName.isEmpty() ? fileName : QStringLiteral("buffer");
    f.m_extension = extensionOfName(f.m_name);
    f.m_mimeType = !mimeType.isEmpty() ? mimeType : mimeByExtension(f.m_extension);
    f.m_size = data.size();
    f.m_data = data;
    return f;
}

PreviewFile PreviewFile::fromSource(const PreviewSource& source, const QString& fileName,
                                    const QString& mimeType) {
    switch (source.kind) {
    case PreviewSource::Kind::Url: return fromUrl(source.text, fileName, mimeType);
    case PreviewSource::Kind::LocalFile: return fromLocalFile(source.text, fileName, mimeType);
    case PreviewSource::Kind::Blob: return fromBlob(source.data, source.blobType, fileName, mimeType);
    case PreviewSource::Kind::Bytes: return fromBytes(source.data, fileName, mimeType);
    }
    // Reached only for a kind value outside the enum; it returns a default-constructed file.
    return {};
}

QString PreviewFile::baseNameLower() const {
    // Both separators are handled because a caller-given name may carry a path. With neither
    // separator the index is -1 and mid(0) keeps the whole name, so "dir\\Makefile" gives
    // "makefile".
    const qsizetype slash = qMax(m_name.lastIndexOf(u'/'), m_name.lastIndexOf(u'\\'));
    return m_name.mid(slash + 1).toLower();
}

QString PreviewFile::stemLower() const {
    const QString base = baseNameLower();
    // Cuts at the first dot, not the last, so "LICENSE.en.txt" gives "license" and "README.md"
    // gives "readme". A name that starts with a dot, such as ".gitignore", gives an empty stem.
    const qsizetype dot = base.indexOf(u'.');
    return dot < 0 ? base : base.left(dot);
}

}  // namespace lumova::preview
