#pragma once

#include "Highlighter.h"

#include <QColor>
#include <QString>

#include <array>

namespace lumova::preview {

// A colour theme of the highlighter: one style per token kind plus the colours of the code view
// around it. The two bundled themes ("light", "dark") are data files under
// ":/lumova/highlight/themes/".
class HighlightTheme {
public:
    struct Style {
        QColor color;  // invalid: the theme's text colour
        bool bold = false;
        bool italic = false;
    };

    static const HighlightTheme& light();
    static const HighlightTheme& dark();
    static const HighlightTheme& forDark(bool dark) { return dark ? HighlightTheme::dark() : light(); }

    QString name() const { return m_name; }
    const Style& style(TokenKind kind) const { return m_styles[size_t(kind)]; }
    QColor background() const { return m_background; }
    QColor text() const { return m_text; }
    QColor gutterText() const { return m_gutterText; }
    QColor gutterBackground() const { return m_gutterBackground; }
    QColor border() const { return m_border; }

private:
    explicit HighlightTheme(const QString& name);
    QString m_name;
    std::array<Style, size_t(TokenKind::Count)> m_styles{};
    QColor m_background, m_text, m_gutterText, m_gutterBackground, m_border;
};

}  // namespace lumova::preview
