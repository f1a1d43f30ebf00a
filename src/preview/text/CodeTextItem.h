#pragma once

#include "Highlighter.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace lumova::preview {

// Draws monospace text with highlight colours and search-match backgrounds through QTextLayout:
// exact whitespace and tabs, no markup parsing. One instance draws one row of the text view or a
// whole (small) code block. Colours come from the bundled light or dark highlight theme.
//
// Either the caller hands `spans` (token ranges of `text`, from TextLineModel) or sets `language`
// and the item has `text` tokenized in the background (code blocks in Markdown and chat; at most
// the highlight cap of characters are highlighted): the text shows plain at once and takes its
// colours when the worker is done. A new text or language, or the item's end, cancels the job.
// While a streaming block grows, the colours of the text it had stay until the new ones arrive.
// `language` is a fence word ("py", "c++" …) resolved through fenceLanguageKey.
class CodeTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QVariant spans READ spans WRITE setSpans NOTIFY spansChanged)
    Q_PROPERTY(QVariant matches READ matches WRITE setMatches NOTIFY matchesChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool wrap READ wrap WRITE setWrap NOTIFY wrapChanged)
    Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(QColor matchColor READ matchColor WRITE setMatchColor NOTIFY matchColorChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(bool highlightPending READ highlightPending NOTIFY highlightPendingChanged)
public:
    explicit CodeTextItem(QQuickItem* parent = nullptr);
    ~CodeTextItem() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString language() const { return m_language; }
    void setLanguage(const QString& language);
    QVariant spans() const { return QVariant::fromValue(m_spans); }
    void setSpans(const QVariant& spans);
    // Search matches as a list of (start, length) points.
    QVariant matches() const { return QVariant::fromValue(m_matches); }
    void setMatches(const QVariant& matches);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool wrap() const { return m_wrap; }
    void setWrap(bool wrap);
    qreal pixelSize() const { return m_pixelSize; }
    void setPixelSize(qreal size);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal factor);
    QColor matchColor() const { return m_matchColor; }
    void setMatchColor(const QColor& c);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    // True while a background job for the current text and language runs.
    bool highlightPending() const { return m_pending; }

    void paint(QPainter* painter) override;

    // The monospace font of code at a pixel size.
    static QFont codeFont(qreal pixelSize);

signals:
    void textChanged();
    void languageChanged();
    void spansChanged();
    void matchesChanged();
    void darkChanged();
    void wrapChanged();
    void pixelSizeChanged();
    void lineHeightChanged();
    void matchColorChanged();
    void textColorChanged();
    void highlightPendingChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void retokenize(bool keepPrefixColours);
    void setPending(bool pending);
    void invalidate();
    void relayout();

    QString m_text;
    QString m_language;
    HighlightSpans m_spans;
    HighlightJob m_job;
    bool m_pending = false;
    QList<QPoint> m_matches;
    bool m_dark = false;
    bool m_wrap = false;
    qreal m_pixelSize = 13;
    qreal m_lineHeight = 1.6;
    QColor m_matchColor = QColor(0xfd, 0xe6, 0x8a);
    QColor m_textColor;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    qreal m_layoutWidth = -1;
    bool m_dirty = true;
};

}  // namespace lumova::preview

Q_DECLARE_METATYPE(lumova::preview::HighlightSpans)
