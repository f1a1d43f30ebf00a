#pragma once

#include "Highlighter.h"
#include "MarkdownDocument.h"
#include "StructureSummary.h"
#include "TextLines.h"

#include "preview/engine/Renderer.h"
#include "preview/engine/TextSearch.h"

#include <QPointer>
#include <QVariantList>

namespace lumova::preview {

class MarkdownBlockModel;
class TextLineModel;

// Whether the text renderer takes a file (extension, MIME type and base-name rules only).
bool textRendererMatches(const PreviewFile& file);

// Everything the text view needs, computed from the whole text on a worker thread.
struct TextPreviewData {
    QString fileName;
    QString languageKey;
    bool markdown = false;
    QString fullText;          // copy and download use this, never the cut text
    QString shownText;         // the first kDisplayCap characters
    qint64 totalLines = 1;
    bool truncated = false;
    bool highlight = false;    // shown text within the highlight cap and a grammar exists
    TextRows rows;
    StructureSummary summary;  // only when the whole text is within the display cap
    QString headerLine;        // "python · 1,234 lines · 3.50 KB"
    QString truncationNotice;  // "" unless truncated
    QString highlightNotice;   // "" unless highlighting was skipped for size
    MarkdownDocument markdownDocument;
};
TextPreviewData prepareTextPreview(const QString& text, const PreviewFile& file, bool dark);

// The zoom steps of the text and Markdown views.
inline constexpr double kTextZoomMin = 0.5;
inline constexpr double kTextZoomMax = 3;
inline constexpr double kTextZoomStep = 1.15;
double nextTextZoom(double zoom, QStringView command);  // rounded to two decimals

// A shown text file: the code view (header, actions, notices, line-numbered rows) or the
// Markdown view. Exposed to its QML item as `preview`.
class TextInstance : public RenderInstance, public SearchableText, public Printable {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString headerLine READ headerLine CONSTANT)
    Q_PROPERTY(QString languageKey READ languageKey CONSTANT)
    Q_PROPERTY(bool markdown READ isMarkdown CONSTANT)
    Q_PROPERTY(QString truncationNotice READ truncationNotice CONSTANT)
    Q_PROPERTY(QString highlightNotice READ highlightNotice CONSTANT)
    Q_PROPERTY(QVariantList summary READ summaryVariant CONSTANT)
    Q_PROPERTY(QObject* lines READ lines CONSTANT)
    Q_PROPERTY(QObject* blocks READ blocks CONSTANT)
    Q_PROPERTY(int maxColumns READ maxColumns CONSTANT)
    Q_PROPERTY(qint64 totalLines READ totalLines CONSTANT)
    Q_PROPERTY(bool wrapped READ isWrapped NOTIFY wrappedChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomFactorChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool copying READ isCopying NOTIFY copyingChanged)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
public:
    TextInstance(const RenderRequest& request, TextPreviewData data);
    ~TextInstance() override;

    QString fileName() const { return m_data.fileName; }
    QString headerLine() const { return m_data.headerLine; }
    QString languageKey() const { return m_data.languageKey; }
    bool isMarkdown() const { return m_data.markdown; }
    QString truncationNotice() const { return m_data.truncationNotice; }
    QString highlightNotice() const { return m_data.highlightNotice; }
    const StructureSummary& summary() const { return m_data.summary; }
    QVariantList summaryVariant() const;
    QObject* lines() const;
    QObject* blocks() const;
    TextLineModel* lineModel() const { return m_lines; }
    MarkdownBlockModel* blockModel() const { return m_blocks; }
    int maxColumns() const { return m_data.rows.maxColumns; }
    qint64 totalLines() const { return m_data.totalLines; }
    const TextPreviewData& data() const { return m_data; }
    bool isWrapped() const { return m_wrapped; }
    double zoom() const { return m_zoom; }
    QString status() const { return m_status; }
    bool isCopying() const { return m_copying; }
    bool isDark() const { return m_dark; }
    // True once highlighting finished (or was not wanted).
    bool isHighlightDone() const { return m_highlightDone; }

    Q_INVOKABLE void toggleWrap();
    // Copies the whole text. Status "Copied" or "Copy failed".
    Q_INVOKABLE bool copy();
    // Writes the whole text as UTF-8 to a local file. Status "Download ready" or "Download failed".
    Q_INVOKABLE bool saveText(const QUrl& target);
    // A link of the Markdown view: external links go to the system; "#…" answers the block to
    // scroll to; relative links and anything else do nothing. Returns the block index or -1.
    Q_INVOKABLE int activateLink(const QString& address);
    Q_INVOKABLE qreal charWidth(qreal pixelSize) const;

    // RenderInstance
    bool command(QStringView name) override;
    bool canCommand(QStringView name) const override;
    SearchableText* searchableText() override { return this; }
    Printable* printable() override { return this; }
    // SearchableText: the code view's rows, or the Markdown blocks' plain text.
    int searchSegmentCount() const override;
    QString searchSegment(int index) const override;
    void setSearchMatches(const QList<TextMatch>& matches) override;
    void revealSearchMatch(const TextMatch& match) override;
    // Printable: flowing content.
    std::unique_ptr<QTextDocument> printDocument() const override;

signals:
    void wrappedChanged();
    void zoomFactorChanged();
    void statusChanged();
    void copyingChanged();
    void highlightFinished();
    // The view scrolls this row (code) or block (Markdown) into view.
    void revealRow(int row);
    // Tests and tools can watch where links would go.
    void externalLinkOpened(const QString& url);

private:
    void setStatus(const QString& status);
    void startHighlight();

    TextPreviewData m_data;
    TextLineModel* m_lines = nullptr;
    MarkdownBlockModel* m_blocks = nullptr;
    bool m_wrapped = false;
    double m_zoom = 1;
    QString m_status;
    bool m_copying = false;
    bool m_dark = false;
    bool m_highlightDone = false;
    HighlightJob m_highlightJob;
};

// The "text" renderer.
class TextRenderer : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("text"); }
    int priority() const override { return RendererPriority::Text; }
    Capabilities capabilities() const override {
        return Capability::Zoom | Capability::Search | Capability::Print | Capability::Copy;
    }
    bool matches(const PreviewFile& file) const override { return textRendererMatches(file); }
    void render(const RenderRequest& request) override;
    QJsonObject describe(const PreviewFile& file) const override;
};

// The text failure card: "文本预览失败" when the text cannot be read, or the binary-file notice
// when the bytes are no text. For URL sources its link "打开原文件" opens the address outside.
class TextFailureCard : public RenderInstance, public StringListSearchable, public Printable {
    Q_OBJECT
public:
    enum class Kind { Unreadable, Binary };
    TextFailureCard(const RenderRequest& request, Kind kind);

    SearchableText* searchableText() override { return this; }
    Printable* printable() override { return this; }
    std::unique_ptr<QTextDocument> printDocument() const override;

public slots:
    // The link: opens the file's http(s) address with the system (nothing for other sources).
    void openSource();

signals:
    void externalLinkOpened(const QString& url);

private:
    QString m_url, m_title, m_line, m_link;
};
std::unique_ptr<RenderInstance> createTextFailureCard(
    const RenderRequest& request, TextFailureCard::Kind kind = TextFailureCard::Kind::Unreadable);

}  // namespace lumova::preview
