/*
 * Builds the card previews: the fallback card for files nothing else renders, the encrypted-file
 * card and a renderer's failure card, all shown through one QML component. Each factory turns its
 * content (title, optional line, label/value rows, link text) into a CardInstance. The instance
 * passes that content to the QML item as properties and keeps the same texts as a flat list of
 * search segments. Search matches are addressed by segment index, and setSearchMatches turns each
 * segment into highlighted HTML with highlightedHtml. FallbackRenderer accepts every file and
 * either delegates to a custom renderer or finishes the request with the fallback card.
 */
#include "Cards.h"

#include "FileSource.h"
#include "SizeText.h"
#include "TextSearch.h"

#include <QQuickItem>
#include <QTextDocument>

namespace lumova::preview {
namespace {

const QUrl kFallbackCardQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Engine/FallbackCard.qml"));

// Segment order of a card's searchable text: title, [line], each row's label and value, link.
QStringList cardSegments(const QString& title, const QString& line, const QList<CardRow>& rows,
                         const QString& link) {
    // The title is always segment 0, and the link is always last even when empty. The line counts
    // only when non-empty, so without it the first row's label is segment 1. A fallback card has 1
    // + 5×2 + 1 = 12 segments.
    QStringList segments{title};
    if (!line.isEmpty()) segments << line;
    for (const CardRow& row : rows) segments << row.label << row.value;
    segments << link;
    return segments;
}

// A card shown by FallbackCard.qml; the title, line, rows and link are its searchable segments.
class CardInstance final : public RenderInstance, public SearchableText, public Printable {
public:
    // m_segments is built from the members the arguments were moved into, which works only because
    // m_title, m_line, m_rows and m_link are declared before m_segments and so are initialised
    // first.
    CardInstance(const RenderRequest& request, QString title, QString line, QList<CardRow> rows,
                 QString link, bool focusDownload, bool encrypted)
        : RenderInstance(Capability::Search | Capability::Print),
          m_title(std::move(title)), m_line(std::move(line)), m_rows(std::move(rows)),
          m_link(std::move(link)), m_segments(cardSegments(m_title, m_line, m_rows, m_link)),
          m_highlight(request.settings().palette.searchHighlight) {
        QVariantMap properties{
            {QStringLiteral("title"), m_title},
            {QStringLiteral("line"), m_line},
            {QStringLiteral("rows"), cardRowsToVariant(m_rows)},
            {QStringLiteral("downloadText"), m_link},
            {QStringLiteral("focusDownload"), focusDownload},
            {QStringLiteral("encrypted"), encrypted},
            {QStringLiteral("palette"), QVariant::fromValue(request.settings().palette)},
        };
        // Without a scene no item is created, but the instance still exists; searching then does
        // nothing and printing still works from the stored texts.
        if (QQuickItem* item = request.createItem(kFallbackCardQml, properties)) {
            setItem(item);
            // A string-based connection, resolved by name at run time, that forwards the QML
            // item's download signal as the instance's own downloadRequested.
            QObject::connect(item, SIGNAL(downloadRequested()), this, SIGNAL(downloadRequested()));
        }
    }

    SearchableText* searchableText() override { return this; }
    Printable* printable() override { return this; }

    int searchSegmentCount() const override { return int(m_segments.size()); }
    QString searchSegment(int index) const override { return m_segments.value(index); }
    // Each segment gets only the matches carrying its index, in the order given. highlightedHtml
    // drops a match that starts before the end of the previous one, so matches must arrive sorted
    // by start within a segment. The list always has one entry per segment, including segments
    // with no match.
    void setSearchMatches(const QList<TextMatch>& matches) override {
        if (!item()) return;
        QStringList html;
        for (int i = 0; i < m_segments.size(); ++i) {
            QList<TextMatch> own;
            for (const TextMatch& m : matches)
                if (m.segment == i) own.append(m);
            html << highlightedHtml(m_segments.at(i), own, m_highlight);
        }
        item()->setProperty("highlightedSegments", html);
        item()->setProperty("searching", !matches.isEmpty());
    }

    // The printout leaves out the link and any highlights. Every text is HTML-escaped, so a file
    // name containing "<" or "&" prints literally.
    std::unique_ptr<QTextDocument> printDocument() const override {
        QString html = QStringLiteral("<h3>%1</h3>").arg(m_title.toHtmlEscaped());
        if (!m_line.isEmpty()) html += QStringLiteral("<p>%1</p>").arg(m_line.toHtmlEscaped());
        html += QStringLiteral("<table cellpadding=4>");
        for (const CardRow& row : m_rows)
            html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(row.label.toHtmlEscaped(), row.value.toHtmlEscaped());
        html += QStringLiteral("</table>");
        auto doc = std::make_unique<QTextDocument>();
        doc->setHtml(html);
        return doc;
    }

private:
    QString m_title;
    QString m_line;
    QList<CardRow> m_rows;
    QString m_link;
    QStringList m_segments;
    QColor m_highlight;
};

}  // namespace

// Walks the matches with a cursor `at`. A match that starts before the cursor or runs past the
// text's end is skipped. Each piece is escaped separately, so offsets refer to the raw text, not
// to the escaped HTML. For "abcabc" with matches (0,1) and (3,2) the result is span "a", "bc",
// span "ab", "c". A highlight lighter than 128 gets dark ink; otherwise the ink is white.
QString highlightedHtml(const QString& text, const QList<TextMatch>& matches, const QColor& colour) {
    QString html;
    int at = 0;
    for (const TextMatch& m : matches) {
        if (m.start < at || m.start + m.length > text.size()) continue;
        html += text.mid(at, m.start - at).toHtmlEscaped();
        // The match keeps its letters; its text colour contrasts with the highlight.
        const QString ink = colour.lightness() > 128 ? QStringLiteral("#111827") : QStringLiteral("#ffffff");
        html += QStringLiteral("<span style=\"background-color:%1;color:%2\">%3</span>")
                    .arg(colour.name(), ink, text.mid(m.start, m.length).toHtmlEscaped());
        at = m.start + m.length;
    }
    html += text.mid(at).toHtmlEscaped();
    return html;
}

// The title and the link's focus depend only on whether the mode is Download. or_ swaps an empty
// value for a message, so a missing name, MIME type or formatted size shows the "unnamedFile",
// "undeclared" or "unknown" text. The format row is the extension with a leading ".".
FallbackCardContent FallbackCardContent::build(const PreviewFile& file, const PreviewMessages& messages,
                                               FallbackMode mode) {
    FallbackCardContent c;
    c.title = messages.text(mode == FallbackMode::Download ? QStringLiteral("downloadTitle")
                                                           : QStringLiteral("unsupportedTitle"));
    const auto or_ = [&](const QString& value, const char* key) {
        return value.isEmpty() ? messages.text(QLatin1String(key)) : value;
    };
    c.rows = {
        {messages.text(QStringLiteral("file")), or_(file.name(), "unnamedFile")},
        {messages.text(QStringLiteral("format")),
         file.extension().isEmpty() ? messages.text(QStringLiteral("unknown")) : u'.' + file.extension()},
        {messages.text(QStringLiteral("mime")), or_(file.mimeType(), "undeclared")},
        {messages.text(QStringLiteral("size")), or_(formatCardSize(file.size()), "unknown")},
        {messages.text(QStringLiteral("source")),
         messages.text(file.isRemote() ? QStringLiteral("remoteUrl") : QStringLiteral("localFile"))},
    };
    c.downloadText = messages.text(QStringLiteral("downloadFile"));
    c.focusDownload = mode == FallbackMode::Download;
    return c;
}

// Each text falls back to its literal default when the caller leaves it empty. The format is the
// extension with a leading ".", else the MIME type, else the literal fallback. The row labels are
// literals rather than entries from the messages.
EncryptedCardContent EncryptedCardContent::build(const PreviewFile& file, const EncryptedCardTexts& texts) {
    EncryptedCardContent c;
    c.title = texts.title.isEmpty() ? QStringLiteral("文件已加密，无法在线预览") : texts.title;
    c.line = texts.line.isEmpty() ? QStringLiteral("请下载后在本地输入密码打开，或上传解密后的文件。") : texts.line;
    const QString format = !file.extension().isEmpty() ? u'.' + file.extension()
                           : !file.mimeType().isEmpty() ? file.mimeType()
                                                        : QStringLiteral("未知");
    c.rows = {{QStringLiteral("文件"), file.name().isEmpty() ? QStringLiteral("未命名文件") : file.name()},
              {QStringLiteral("格式"), format}};
    c.downloadText = texts.linkText.isEmpty() ? QStringLiteral("下载文件") : texts.linkText;
    return c;
}

QVariantList cardRowsToVariant(const QList<CardRow>& rows) {
    QVariantList list;
    for (const CardRow& row : rows)
        list.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    return list;
}

// The fallback card never has a line and is never marked encrypted.
std::unique_ptr<RenderInstance> createFallbackCard(const RenderRequest& request) {
    const auto c = FallbackCardContent::build(request.file(), request.settings().messages,
                                              request.settings().fallback);
    return std::make_unique<CardInstance>(request, c.title, QString(), c.rows, c.downloadText,
                                          c.focusDownload, false);
}

std::unique_ptr<RenderInstance> createEncryptedFileCard(const RenderRequest& request,
                                                        const EncryptedCardTexts& texts) {
    const auto c = EncryptedCardContent::build(request.file(), texts);
    return std::make_unique<CardInstance>(request, c.title, c.line, c.rows, c.downloadText, false, true);
}

std::unique_ptr<RenderInstance> createFailureCard(const RenderRequest& request, const QString& title,
                                                  const QString& line, const QString& linkText) {
    // With no rows, this card's segments are the title, the line if non-empty, and the link.
    return std::make_unique<CardInstance>(request, title, line, QList<CardRow>{}, linkText, false, false);
}

// --- the fallback renderer ------------------------------------------------------------------

namespace {

class FallbackRenderer final : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("fallback"); }
    // The lowest possible int priority, paired with matches() returning true for every file.
    int priority() const override { return std::numeric_limits<int>::min(); }
    Capabilities capabilities() const override { return Capability::Search | Capability::Print; }
    bool matches(const PreviewFile&) const override { return true; }
    void render(const RenderRequest& request) override {
        const ViewerSettings& s = request.settings();
        // Custom mode without a renderFallback falls through to the built-in card. With one, this
        // renderer returns without finishing the request, so finishing it is left to the custom
        // renderer.
        if (s.fallback == FallbackMode::Custom && s.renderFallback) {
            s.renderFallback->render(request);
            return;
        }
        request.finish(createFallbackCard(request));
    }
};

}  // namespace

std::shared_ptr<PreviewRenderer> makeFallbackRenderer() { return std::make_shared<FallbackRenderer>(); }

}  // namespace lumova::preview
