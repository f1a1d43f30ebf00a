/*
 * Decides which built-in renderer kind a file belongs to from its extension, MIME type and name,
 * and for untyped files checks whether the leading bytes read as text. Each matcher keeps its word
 * lists in function-local static sets, built once on the first call from space-separated strings.
 * routeByRules asks the matchers in a fixed order and returns the first kind that matches, so a
 * file that several rules accept goes to the earliest one. sniffText is a separate step for files
 * that fall through every rule, and it is the only function here that reads file contents.
 */
#include "FormatRules.h"

#include "TextDecoding.h"

#include <QFile>
#include <QSet>

namespace lumova::preview {
namespace {

// Splits a space-separated Latin-1 list into a set. Repeated or extra spaces yield no empty words,
// and duplicate words collapse into one entry.
QSet<QString> words(const char* list) {
    QSet<QString> set;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) set.insert(w);
    return set;
}

}  // namespace

bool matchesImage(const PreviewFile& file) {
    static const QSet<QString> extensions =
        words("jpg jpeg jfif pjpe pjpeg png gif webp avif jxl svg bmp ico cur tif tiff apng heic heif");
    const QString& mime = file.mimeType();
    // The exclusions run first because these types carry an image/ MIME prefix. A file named a.psd
    // gets image/vnd.adobe.photoshop from the MIME table, so without this check the startsWith
    // test below would accept it as a picture.
    if (file.extension() == u"dxf" || mime == u"image/vnd.dxf" || mime == u"image/vnd.adobe.photoshop")
        return false;
    return mime.startsWith(u"image/") || extensions.contains(file.extension());
}

bool matchesVideo(const PreviewFile& file) {
    static const QSet<QString> types = words(
        "application/vnd.apple.mpegurl application/x-mpegurl application/mpegurl application/dash+xml");
    static const QSet<QString> extensions =
        words("mp4 mpg mpeg mpe mpv webm ogv mov m4v avi mkv flv wmv 3gp 3g2 m2ts m3u8");
    const QString& mime = file.mimeType();
    return mime.startsWith(u"video/") || types.contains(mime) || extensions.contains(file.extension());
}

bool matchesText(const PreviewFile& file) {
    static const QSet<QString> types = words(
        "application/json application/json5 application/x-ipynb+json application/xml application/yaml "
        "application/x-yaml application/sql application/x-sh application/x-httpd-php "
        "application/javascript application/x-javascript application/typescript "
        "application/x-typescript application/toml application/x-toml application/x-ndjson "
        "application/graphql application/x-pem-file application/x-x509-ca-cert application/pkix-cert "
        "application/x-tex message/http text/calendar text/vcard text/x-bibtex text/x-hcl "
        "text/x-protobuf text/vnd.graphviz");
    static const QSet<QString> extensions = words(
        "txt json jsonc json5 ipynb jsonl ndjson xml yaml yml csv log env gitignore dockerignore npmrc "
        "yarnrc pnpmrc editorconfig browserslistrc prettierrc eslintrc stylelintrc conf config "
        "properties lock md markdown js mjs cjs ts tsx jsx vue css scss less html htm toml ini proto tf "
        "tfvars hcl tex latex bib gv http java py go rs rb swift kt kts scala lua r dart svelte astro elm "
        "ex exs clj cljs erl hrl fs fsx hs lhs php c cpp h hpp cs sql sh bash zsh fish ps1 bat cmd "
        "dockerfile nginxconf gradle graphql gql pem crt cer ics vcf diff patch");
    static const QSet<QString> baseNames = words(
        "dockerfile makefile rakefile gemfile procfile jenkinsfile vagrantfile brewfile podfile go.mod "
        "go.sum cargo.toml cargo.lock .gitignore .dockerignore .npmrc .yarnrc .pnpmrc .editorconfig "
        ".browserslistrc .prettierrc .eslintrc .stylelintrc");
    static const QSet<QString> stems = words(
        "readme changelog changes history license licence copying notice authors contributors codeowners");
    const QString& mime = file.mimeType();
    // Name tests run only when both the MIME type and the extension miss. For example, "LICENSE"
    // has no extension and no table type, so it matches through its stem.
    if (mime.startsWith(u"text/") || types.contains(mime) || extensions.contains(file.extension()))
        return true;
    return baseNames.contains(file.baseNameLower()) || stems.contains(file.stemLower());
}

bool matchesPdf(const PreviewFile& file) {
    return file.mimeType() == u"application/pdf" || file.extension() == u"pdf";
}

bool matchesOffice(const PreviewFile& file) {
    static const QSet<QString> extensions = words(
        "docx docm doc dotx dotm dot rtf odt fodt wps "
        "xlsx xls xlsm xlsb xlt xltx xltm csv tsv ods fods numbers et "
        "pptx pptm ppt pps ppsx ppsm potx potm odp fodp key dps");
    // Built once: every MIME type that the shared table assigns to an office extension, so a file
    // typed application/msword matches even under an unlisted extension. Several extensions share
    // a type (doc and dot both map to application/msword), and the set keeps one copy.
    static const QSet<QString> types = [] {
        // Every word-processing, spreadsheet and presentation type of the MIME table.
        QSet<QString> set;
        static const QSet<QString> officeExtensions = words(
            "docx docm dotx dotm dot doc rtf odt fodt wps xlsx xltx xls xlt et xlsm xltm xlsb ods fods "
            "numbers pptx pptm ppsx ppsm potx potm ppt pps dps odp fodp key");
        for (const auto& [extension, type] : mimeTable())
            if (officeExtensions.contains(extension)) set.insert(type);
        return set;
    }();
    return extensions.contains(file.extension()) || types.contains(file.mimeType());
}

}  // namespace lumova::preview

namespace lumova::preview {

// Order decides overlaps. "data.csv" is listed as both text and office, but the text rule is asked
// first, so it routes to "text".
QString routeByRules(const PreviewFile& file) {
    if (matchesImage(file)) return QStringLiteral("image");
    if (matchesVideo(file)) return QStringLiteral("video");
    if (matchesText(file)) return QStringLiteral("text");
    if (matchesPdf(file)) return QStringLiteral("pdf");
    if (matchesOffice(file)) return QStringLiteral("office");
    return QStringLiteral("fallback");
}

bool looksLikeText(QByteArrayView prefix) {
    // An empty prefix is never text, so an empty file or buffer sniffs as binary.
    if (prefix.isEmpty()) return false;
    // A UTF-16 byte-order mark is accepted without checking the rest, because UTF-16 text is full
    // of zero bytes that the control-character scan below would reject.
    if (prefix.startsWith("\xFF\xFE") || prefix.startsWith("\xFE\xFF")) return true;
    // A UTF-8 byte-order mark is dropped so the remaining bytes are checked like any others.
    if (prefix.startsWith("\xEF\xBB\xBF")) prefix = prefix.sliced(3);
    for (const char c : prefix) {
        const auto u = static_cast<unsigned char>(c);
        // NUL and the other C0 controls reject the prefix. Tab, line feed, carriage return, form
        // feed and escape pass, so output that contains ANSI colour sequences still counts as
        // text.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) return false;
        if (u == 0x7F) return false;
    }
    if (isValidUtf8(prefix)) return true;
    // The prefix may end inside a character: drop an incomplete last sequence (at most 3 bytes).
    for (qsizetype cut = 1; cut <= 3 && cut < prefix.size(); ++cut) {
        const auto lead = static_cast<unsigned char>(prefix.at(prefix.size() - cut));
        if (lead >= 0xC0) return isValidUtf8(prefix.first(prefix.size() - cut));
        if (lead < 0x80) return false;
    }
    // Reached when every byte the walk checked was a continuation byte, which no single cut
    // character explains.
    return false;
}

bool sniffText(const PreviewFile& file) {
    // A known type says what the file is; only untyped files are sniffed.
    if (!file.mimeType().isEmpty() && file.mimeType() != u"application/octet-stream") return false;
    // Remote files have no bytes at hand here, so they are never sniffed.
    if (file.isRemote()) return false;
    // Blobs and byte buffers have no local path, so their in-memory data is sniffed. qMin keeps
    // the view inside buffers shorter than kTextSniffBytes.
    if (file.localPath().isEmpty()) return looksLikeText(QByteArrayView(file.data()).first(
                                               qMin(file.data().size(), kTextSniffBytes)));
    QFile f(file.localPath());
    // A file that cannot be opened counts as not text. A short read just yields a shorter prefix.
    if (!f.open(QIODevice::ReadOnly)) return false;
    return looksLikeText(f.read(kTextSniffBytes));
}

}  // namespace lumova::preview
