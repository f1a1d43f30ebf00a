/*
 * Previews text files. TextRenderer reads the file asynchronously, runs prepareTextPreview on the
 * thread pool and then builds a TextInstance on the application thread; each of these stages first
 * checks that the request is still current. A TextInstance either shows Markdown through a block
 * model or shows code through TextLineModel, with syntax highlighting arriving later from the
 * highlighter's workers. It also handles copy, save, zoom, search and printing. A read error or
 * binary content instead produces a TextFailureCard.
 */
#include "TextRenderer.h"

#include "preview/engine/PrintJob.h"

#include "CodeTextItem.h"
#include "HighlightTheme.h"
#include "Highlighter.h"
#include "LanguageKeys.h"
#include "MarkdownBlockModel.h"
#include "TextLineModel.h"

#include "preview/engine/FileSource.h"
#include "preview/engine/SizeText.h"
#include "preview/engine/TextSearch.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>
#include <QTextCursor>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

namespace lumova::preview {

namespace {

const QUrl kCodeViewQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Text/qml/TextPreview.qml"));
const QUrl kMarkdownViewQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Text/qml/MarkdownPreview.qml"));
const QUrl kFailureQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Text/qml/TextFailureCard.qml"));

// Turns a space-separated list into a set; repeated spaces are skipped.
QSet<QString> words(const char* list) {
    QSet<QString> out;
    for (const QString& w : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.insert(w);
    return out;
}

}  // namespace

// Tries the tests in order: any text/ MIME type or a listed MIME type, then the extension, then
// the lowercased base name, then the part of the base name before its first dot.
bool textRendererMatches(const PreviewFile& file) {
    static const QSet<QString> mimes = words(
        "application/json application/json5 application/x-ipynb+json application/xml application/yaml "
        "application/x-yaml application/sql application/x-sh application/x-httpd-php application/javascript "
        "application/x-javascript application/typescript application/x-typescript application/toml "
        "application/x-toml application/x-ndjson application/graphql application/x-pem-file "
        "application/x-x509-ca-cert application/pkix-cert application/x-tex message/http text/calendar "
        "text/vcard text/x-bibtex text/x-hcl text/x-protobuf text/vnd.graphviz");
    static const QSet<QString> extensions = words(
        "txt json jsonc json5 ipynb jsonl ndjson xml yaml yml csv log env gitignore dockerignore npmrc yarnrc "
        "pnpmrc editorconfig browserslistrc prettierrc eslintrc stylelintrc conf config properties lock md "
        "markdown js mjs cjs ts tsx jsx vue css scss less html htm toml ini proto tf tfvars hcl tex latex bib "
        "gv http java py go rs rb swift kt kts scala lua r dart svelte astro elm ex exs clj cljs erl hrl fs "
        "fsx hs lhs php c cpp h hpp cs sql sh bash zsh fish ps1 bat cmd dockerfile nginxconf gradle graphql "
        "gql pem crt cer ics vcf diff patch");
    static const QSet<QString> baseNames = words(
        "dockerfile makefile rakefile gemfile procfile jenkinsfile vagrantfile brewfile podfile go.mod go.sum "
        "cargo.toml cargo.lock .gitignore .dockerignore .npmrc .yarnrc .pnpmrc .editorconfig .browserslistrc "
        ".prettierrc .eslintrc .stylelintrc");
    static const QSet<QString> stems = words(
        "readme changelog changes history license licence copying notice authors contributors codeowners");
    const QString mime = file.mimeType();
    if (mime.startsWith(QLatin1String("text/")) || mimes.contains(mime)) return true;
    if (extensions.contains(file.extension())) return true;
    const QString base = lowerBaseName(file.name());
    if (baseNames.contains(base)) return true;
    // Matches names such as "readme.md" or "license.txt" by their stem "readme" or "license".
    return stems.contains(base.section(QLatin1Char('.'), 0, 0));
}

// Builds everything the view needs on the worker thread. Markdown gets a parsed document; other
// text gets rows, line counts, the header line, the highlight decision and a structure summary.
// fullText always keeps the whole text so that copy and save are never truncated.
TextPreviewData prepareTextPreview(const QString& text, const PreviewFile& file, bool dark) {
    TextPreviewData d;
    d.fileName = file.name();
    d.languageKey = languageKeyFor(file.name(), file.extension(), file.mimeType());
    d.markdown = d.languageKey == QLatin1String("markdown");
    d.fullText = text;
    if (d.markdown) {
        // The same display cap as the code path: a multi-megabyte document would otherwise cost
        // hundreds of megabytes of blocks. The cut falls on a line break, so no line is halved.
        QStringView shown = text;
        // If the capped part holds no line break, the cut stays at kDisplayCap and that line is
        // split.
        if (text.size() > kDisplayCap) {
            shown = QStringView(text).left(kDisplayCap);
            const qsizetype eol = shown.lastIndexOf(u'\n');
            if (eol > 0) shown = shown.left(eol + 1);
            d.truncated = true;
            d.truncationNotice = QStringLiteral("文件较大，当前展示前 %1，复制和下载仍会使用完整内容。")
                                     .arg(formatCompactSize(shown.size()));
        }
        d.markdownDocument = MarkdownDocument::parse(shown.toString(), dark ? MarkdownStyle::dark() : MarkdownStyle::light());
        return d;
    }
    // For code the cut is exactly kDisplayCap characters, with no search for a line break.
    d.shownText = text.size() > kDisplayCap ? text.left(kDisplayCap) : text;
    d.truncated = d.shownText.size() < text.size();
    // Counted on the full text, so the header shows the real line count even when only part of the
    // text is shown.
    d.totalLines = countLines(text);
    d.rows = TextRows::build(d.shownText);
    // Highlighting needs three things: text small enough, a language other than none, and a
    // grammar for that language.
    d.highlight = d.shownText.size() <= kHighlightCap && d.languageKey != QLatin1String("none") &&
                  Highlighter::instance().hasGrammar(d.languageKey);
    // The summary parses the whole text, so it is skipped whenever only part of the text is shown.
    if (text.size() <= kDisplayCap)
        d.summary = summarizeStructure(text, file.extension(), file.mimeType(), d.languageKey);
    // Uses the file's own size when it is known; otherwise falls back to the text length in
    // characters.
    const qint64 size = file.hasSize() ? file.sizeOrZero() : qint64(text.size());
    d.headerLine = QStringList{d.languageKey == QLatin1String("none") ? QStringLiteral("plain text") : d.languageKey,
                               groupDigits(d.totalLines) + QStringLiteral(" lines"), formatCompactSize(size)}
                       .join(QStringLiteral(" · "));
    if (d.truncated)
        d.truncationNotice = QStringLiteral("文件较大，当前展示前 %1，复制和下载仍会使用完整内容。")
                                 .arg(formatCompactSize(d.shownText.size()));
    // Because kHighlightCap is below kDisplayCap, truncated text always gets this notice as well.
    if (d.shownText.size() > kHighlightCap)
        d.highlightNotice = QStringLiteral("内容较大，已跳过语法高亮以保持滚动流畅。");
    return d;
}

// Zooms in or out by one step within the min and max limits, then rounds to two decimals, for
// example 1.234 becomes 1.23. Any other command only rounds the current value.
double nextTextZoom(double zoom, QStringView command) {
    double z = zoom;
    if (command == commands::ZoomIn) z = std::min(kTextZoomMax, zoom * kTextZoomStep);
    else if (command == commands::ZoomOut) z = std::max(kTextZoomMin, zoom / kTextZoomStep);
    else if (command == commands::ZoomReset) z = 1;
    return std::round(z * 100) / 100;
}

// ---- TextInstance ------------------------------------------------------------------------------

TextInstance::TextInstance(const RenderRequest& request, TextPreviewData data)
    : RenderInstance(Capability::Zoom | Capability::Search | Capability::Print | Capability::Copy),
      m_data(std::move(data)) {
    const ViewerSettings& settings = request.settings();
    m_dark = settings.dark;
    // Clamps and rounds the saved zoom in the same way nextTextZoom does, so the stored value is
    // always one that the commands could produce.
    m_zoom = std::round(std::clamp(settings.zoom, kTextZoomMin, kTextZoomMax) * 100) / 100;
    // Plain text starts wrapped; code starts unwrapped.
    m_wrapped = m_data.languageKey == QLatin1String("none");
    if (m_data.markdown) {
        m_blocks = new MarkdownBlockModel(m_data.markdownDocument, settings.palette.searchHighlight,
                                          settings.palette.border, settings.palette.mutedSurface, this);
        // Markdown is not tokenized, so highlighting counts as done from the start.
        m_highlightDone = true;
    } else {
        m_lines = new TextLineModel(m_data.shownText, m_data.rows, this);
    }
    const QVariantMap properties{{QStringLiteral("preview"), QVariant::fromValue<QObject*>(this)},
                                 {QStringLiteral("colors"), QVariant::fromValue(settings.palette)}};
    // With no item created the instance has no view, but it still holds its data.
    if (QQuickItem* item = request.createItem(m_data.markdown ? kMarkdownViewQml : kCodeViewQml, properties))
        setItem(item);
    // Runs after m_lines exists, because the highlight callback writes into it.
    if (!m_data.markdown) startHighlight();
}

// The tokenize callback captures this, so the job is cancelled together with the instance.
TextInstance::~TextInstance() { m_highlightJob.cancel(); }

void TextInstance::startHighlight() {
    // Large text, plain text and languages without a grammar skip tokenizing and are marked done
    // at once.
    if (!m_data.highlight) {
        m_highlightDone = true;
        return;
    }
    // Tokenizing runs on the highlighter's workers, cancelled when this instance goes (the user
    // moved to another file), so it never holds up reading and decoding the next one.
    m_highlightJob = Highlighter::instance().tokenizeAsync(
        m_data.languageKey, m_data.shownText, this, [this](HighlightSpans spans) {
            // Spans are set on the model first, so views that react to highlightFinished already
            // see them.
            m_lines->setSpans(std::move(spans));
            m_highlightDone = true;
            emit highlightFinished();
        });
}

// Converts the summary into a list of maps with "label" and "value" keys for the QML side.
QVariantList TextInstance::summaryVariant() const {
    QVariantList out;
    for (const SummaryItem& i : m_data.summary)
        out.append(QVariantMap{{QStringLiteral("label"), i.label}, {QStringLiteral("value"), i.value}});
    return out;
}

QObject* TextInstance::lines() const { return m_lines; }
QObject* TextInstance::blocks() const { return m_blocks; }

void TextInstance::setStatus(const QString& status) {
    // Emits only on a real change, so setting the same status twice does not fire the signal
    // again.
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void TextInstance::toggleWrap() {
    m_wrapped = !m_wrapped;
    emit wrappedChanged();
}

// Copies fullText, not the shown part. m_copying is raised and lowered within this one call, with
// a change signal each time.
bool TextInstance::copy() {
    m_copying = true;
    emit copyingChanged();
    // A clipboard exists only when the application object is a QGuiApplication; otherwise the copy
    // fails with a warning.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    const bool ok = clipboard != nullptr;
    if (ok) clipboard->setText(m_data.fullText);
    else qWarning().noquote() << "[Preview] Clipboard API is not available.";
    setStatus(ok ? QStringLiteral("Copied") : QStringLiteral("Copy failed"));
    m_copying = false;
    emit copyingChanged();
    return ok;
}

bool TextInstance::saveText(const QUrl& target) {
    // Local URLs become file paths; any other URL is passed to QSaveFile as its string form.
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    QSaveFile file(path);
    const QByteArray bytes = m_data.fullText.toUtf8();
    // Short-circuits in order. QSaveFile writes to a temporary file and replaces the target only
    // on commit, so a failed or partial write leaves any existing file as it was.
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly) &&
                    file.write(bytes) == bytes.size() && file.commit();
    if (!ok) qWarning().noquote() << "[Preview] saving the text failed:" << path;
    setStatus(ok ? QStringLiteral("Download ready") : QStringLiteral("Download failed"));
    return ok;
}

// Returns the block index to scroll to for an in-document anchor, or -1 when there is nothing to
// scroll to.
int TextInstance::activateLink(const QString& address) {
    const MarkdownLink link = classifyMarkdownLink(address);
    switch (link.kind) {
    case MarkdownLinkKind::Anchor:
        return m_data.markdownDocument.blockForAnchor(link.address);
    case MarkdownLinkKind::External:
        emit externalLinkOpened(link.openUrl());
        // The signal is emitted before the URL is opened, so listeners learn of the link even if
        // opening does nothing.
        QDesktopServices::openUrl(QUrl(link.openUrl()));
        return -1;
    case MarkdownLinkKind::Relative:  // a path of the author's machine or site: never opened
    case MarkdownLinkKind::Removed:
        return -1;
    }
    return -1;
}

qreal TextInstance::charWidth(qreal pixelSize) const {
    // The advance of '0' in the code font at this size; a monospace cell width for the view.
    return QFontMetricsF(CodeTextItem::codeFont(pixelSize)).horizontalAdvance(QLatin1Char('0'));
}

bool TextInstance::command(QStringView name) {
    if (name != commands::ZoomIn && name != commands::ZoomOut && name != commands::ZoomReset) return false;
    // Any command not listed was already rejected above, so this always changes the zoom or rounds
    // it.
    m_zoom = nextTextZoom(m_zoom, name);
    // Exactly 1 is "no zoom": the toolbar then shows "100%".
    emit zoomFactorChanged();
    // NaN stands for "no zoom" to listeners of zoomChanged.
    emit zoomChanged(m_zoom == 1 ? qQNaN() : m_zoom);
    return true;
}

bool TextInstance::canCommand(QStringView name) const {
    return name == commands::ZoomIn || name == commands::ZoomOut || name == commands::ZoomReset;
}

int TextInstance::searchSegmentCount() const {
    // Search runs over Markdown blocks or over view rows; a line split across rows is searched row
    // by row, so a match cannot span two rows.
    return m_data.markdown ? int(m_data.markdownDocument.blocks().size()) : m_lines->count();
}

QString TextInstance::searchSegment(int index) const {
    if (m_data.markdown) {
        const auto& blocks = m_data.markdownDocument.blocks();
        // Out-of-range indexes give an empty segment for Markdown; rowText also returns empty for
        // code.
        return index >= 0 && index < blocks.size() ? blocks[index].plainText : QString();
    }
    return m_lines->rowText(index).toString();
}

void TextInstance::setSearchMatches(const QList<TextMatch>& matches) {
    QHash<int, QList<QPoint>> bySegment;
    // Groups matches by segment, storing each one as a QPoint of (start, length), the form both
    // models take.
    for (const TextMatch& m : matches) bySegment[m.segment].append(QPoint(m.start, m.length));
    if (m_data.markdown) m_blocks->setMatches(std::move(bySegment));
    else m_lines->setMatches(std::move(bySegment));
}

// A segment index is a row or block index, so the view can scroll to it directly.
void TextInstance::revealSearchMatch(const TextMatch& match) { emit revealRow(match.segment); }

// Builds a document for printing. Markdown becomes HTML block by block. Code becomes the file
// name, the header line and the shown text, with highlight spans coloured by the light theme
// whatever the current view theme.
std::unique_ptr<QTextDocument> TextInstance::printDocument() const {
    auto doc = std::make_unique<QTextDocument>();
    if (m_data.markdown) {
        QString html;
        for (const MarkdownBlock& b : m_data.markdownDocument.blocks()) {
            // Indent is 20 pixels per list level plus quote level, for example indent 1 inside one
            // quote gives margin-left:40px.
            const QString indent = QStringLiteral("margin-left:%1px").arg((b.indent + b.quoteDepth) * 20);
            const QString marker = b.marker.isEmpty() ? QString() : b.marker.toHtmlEscaped() + QLatin1Char(' ');
            switch (b.kind) {
            case MarkdownBlock::Kind::Heading:
                // %1 appears twice in the template, so the heading level fills both the opening
                // and the closing tag.
                html += QStringLiteral("<h%1 style=\"%2\">%3</h%1>").arg(b.level).arg(indent, b.html);
                break;
            case MarkdownBlock::Kind::Code:
            case MarkdownBlock::Kind::Html:
                // pre-wrap: long lines wrap at the page edge instead of being cut off.
                html += QStringLiteral("<pre style=\"%1; white-space:pre-wrap\">%2</pre>").arg(indent, b.text.toHtmlEscaped());
                break;
            case MarkdownBlock::Kind::Table: html += m_blocks->tableHtml(b); break;
            case MarkdownBlock::Kind::Rule: html += QStringLiteral("<hr/>"); break;
            case MarkdownBlock::Kind::Image:
                // An image is printed only as its alt text in brackets, or a placeholder when alt
                // is empty.
                html += QStringLiteral("<p style=\"%1\"><i>[%2]</i></p>").arg(indent, (b.alt.isEmpty() ? QStringLiteral("图片") : b.alt).toHtmlEscaped());
                break;
            case MarkdownBlock::Kind::Paragraph:
                // A list marker such as a bullet or number goes before the paragraph's HTML,
                // escaped and followed by a space.
                html += QStringLiteral("<p style=\"%1\">%2%3</p>").arg(indent, marker, b.html);
                break;
            }
        }
        // The style sheet applies only to HTML set after it.
        doc->setDefaultStyleSheet(printStyleSheet());
        doc->setHtml(html);
        return doc;
    }
    // Code: the shown text in the print style's monospace, coloured with the light theme.
    QFont font = CodeTextItem::codeFont(12);
    doc->setDefaultFont(font);
    // The printer sets its own default font later, so every run names the code font itself.
    QTextCharFormat code;
    code.setFont(font, QTextCharFormat::FontPropertiesAll);
    QTextCursor cursor(doc.get());
    QTextCharFormat title = code;
    title.setFontWeight(QFont::Bold);
    cursor.insertText(m_data.fileName + QLatin1Char('\n'), title);
    QTextCharFormat meta = code;
    // A fixed grey for the header line, independent of the theme.
    meta.setForeground(QColor(0x47, 0x55, 0x69));
    cursor.insertText(m_data.headerLine + QStringLiteral("\n\n"), meta);
    const HighlightTheme& theme = HighlightTheme::light();
    const HighlightSpans& spans = m_lines->spans();
    // pos marks how far into shownText has been written. Gaps between spans are written unstyled,
    // so every character is printed exactly once. Example: a text of 10 characters with one span
    // {2,3} prints 0..2 plain, 2..5 styled and 5..10 plain.
    qsizetype pos = 0;
    auto plain = [&](qsizetype until) {
        if (until > pos) cursor.insertText(m_data.shownText.mid(pos, until - pos), code);
        // The max keeps pos from moving backward if a span starts before text already written.
        pos = std::max(pos, until);
    };
    for (const HighlightSpan& s : spans) {
        plain(s.start);
        QTextCharFormat f = code;
        const HighlightTheme::Style& st = theme.style(s.kind);
        if (st.color.isValid()) f.setForeground(st.color);
        if (st.bold) f.setFontWeight(QFont::Bold);
        if (st.italic) f.setFontItalic(true);
        cursor.insertText(m_data.shownText.mid(s.start, s.length), f);
        // Moves to the span's end, where the next plain gap begins.
        pos = s.start + s.length;
    }
    // Writes the tail after the last span; with no spans at all this writes the whole text
    // unstyled.
    plain(m_data.shownText.size());
    return doc;
}

// ---- Failure card ------------------------------------------------------------------------------

TextFailureCard::TextFailureCard(const RenderRequest& request, Kind kind)
    : RenderInstance(Capability::Search | Capability::Print), m_url(request.file().url()) {
    // Binary content has its own message; every other kind gets the read-failure message.
    if (kind == Kind::Binary) {
        m_title = QStringLiteral("无法以文本方式预览");
        m_line = QStringLiteral("该文件包含二进制内容，不是文本文件。");
    } else {
        m_title = QStringLiteral("文本预览失败");
        m_line = QStringLiteral("无法读取该文本内容，可能是远程文件不可访问或响应状态异常。");
    }
    // Only remote files get the open-original link; for local files the link text is empty.
    m_link = request.file().isRemote() ? QStringLiteral("打开原文件") : QString();
    // The card's texts are its search segments, including the link text when there is one.
    setSegments(m_link.isEmpty() ? QStringList{m_title, m_line} : QStringList{m_title, m_line, m_link});
    const QVariantMap properties{{QStringLiteral("title"), m_title},
                                 {QStringLiteral("line"), m_line},
                                 {QStringLiteral("linkText"), m_link},
                                 {QStringLiteral("colors"), QVariant::fromValue(request.settings().palette)}};
    if (QQuickItem* item = request.createItem(kFailureQml, properties)) {
        setItem(item);
        // String-based connection to the QML item's openRequested signal; it only works if the
        // item declares that signal.
        QObject::connect(item, SIGNAL(openRequested()), this, SLOT(openSource()));
    }
}

void TextFailureCard::openSource() {
    // The link opens the file's own address outside (a save would fetch the address that just
    // failed); only web addresses leave the application.
    const QUrl url(m_url);
    // Does nothing when no link was shown, when the address does not parse, or when its scheme is
    // not http or https.
    if (m_link.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) return;
    emit externalLinkOpened(url.toString());
    QDesktopServices::openUrl(url);
}

std::unique_ptr<QTextDocument> TextFailureCard::printDocument() const {
    auto doc = std::make_unique<QTextDocument>();
    // Prints the title and message escaped; the link is left out.
    doc->setHtml(QStringLiteral("<p><b>%1</b></p><p>%2</p>").arg(m_title.toHtmlEscaped(), m_line.toHtmlEscaped()));
    return doc;
}

std::unique_ptr<RenderInstance> createTextFailureCard(const RenderRequest& request, TextFailureCard::Kind kind) {
    return std::make_unique<TextFailureCard>(request, kind);
}

// ---- TextRenderer ------------------------------------------------------------------------------

void TextRenderer::render(const RenderRequest& request) {
    // A parentless object used as the read's context; the callback deletes it later, so it
    // outlives the callback's own run.
    auto* context = new QObject;
    readFileText(request.file(), context, [request, context](TextResult result) {
        context->deleteLater();
        // The user may have moved on while the file was being read; stale results are then
        // dropped. The same check repeats before preparing and before finishing.
        if (!request.isCurrent()) return;
        if (!result.ok()) {
            qWarning().noquote() << "[Preview] text preview failed:" << result.error;
            request.finish(createTextFailureCard(request));
            return;
        }
        // Binary files are detected at read time and shown as a card instead of as text.
        if (result.encoding == TextEncoding::Binary) {
            request.finish(createTextFailureCard(request, TextFailureCard::Kind::Binary));
            return;
        }
        // Counting, cutting, summarising and Markdown parsing run on the pool as well.
        const bool dark = request.settings().dark;
        QThreadPool::globalInstance()->start([request, dark, text = std::move(result.text)] {
            if (!request.isCurrent()) return;
            // Held in a shared_ptr so the queued lambda can be copied without copying the prepared
            // data.
            auto data = std::make_shared<TextPreviewData>(prepareTextPreview(text, request.file(), dark));
            // Queued onto the application object's thread, because the instance and its QML item
            // must be created there.
            QMetaObject::invokeMethod(qApp, [request, data] {
                if (!request.isCurrent()) return;
                request.finish(std::make_unique<TextInstance>(request, std::move(*data)));
            }, Qt::QueuedConnection);
        });
    });
}

QJsonObject TextRenderer::describe(const PreviewFile& file) const {
    // Reports the language key that the preview would use for this file.
    return {{QStringLiteral("language"), languageKeyFor(file.name(), file.extension(), file.mimeType())}};
}

}  // namespace lumova::preview

LUMOVA_PREVIEW_RENDERER(text, lumova::preview::RendererPriority::Text, lumova::preview::TextRenderer)
