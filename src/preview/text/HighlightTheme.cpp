/*
 * Builds the two bundled highlight themes, each once, on first use through light() or dark(). The
 * constructor first sets built-in background, text, gutter and border colours according to whether
 * the name is "dark". It then overrides each of those that the theme's JSON resource gives as a
 * valid colour name, and reads one style per token kind. A missing file logs a warning and keeps
 * the built-in colours, with every token style empty.
 */
#include "HighlightTheme.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumova::preview {

HighlightTheme::HighlightTheme(const QString& name) : m_name(name) {
    m_background = QColor(name == QLatin1String("dark") ? "#1f2937" : "#ffffff");
    m_text = QColor(name == QLatin1String("dark") ? "#e5e7eb" : "#1f2937");
    m_gutterText = QColor("#94a3b8");
    m_gutterBackground = m_background;
    m_border = QColor(name == QLatin1String("dark") ? "#374151" : "#d1d5db");

    QFile file(QStringLiteral(":/lumova/highlight/themes/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[Preview] highlight theme missing:" << name;
        return;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    auto colour = [&](const char* key, QColor& target) {
        const QString v = root.value(QLatin1String(key)).toString();
        if (QColor::isValidColorName(v)) target = QColor::fromString(v);
    };
    colour("background", m_background);
    colour("text", m_text);
    colour("gutterText", m_gutterText);
    colour("gutterBackground", m_gutterBackground);
    colour("border", m_border);
    const QJsonObject tokens = root.value(QLatin1String("tokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        const TokenKind kind = tokenKindFromName(it.key());
        // Unknown token names map to Plain, so they are skipped rather than overwriting the
        // "plain" style. A value such as "#rrggbb bold" sets both colour and bold; unrecognised
        // words in it are ignored.
        if (kind == TokenKind::Plain && it.key() != QLatin1String("plain")) continue;
        Style& s = m_styles[size_t(kind)];
        // "#rrggbb", optionally followed by " bold" and/or " italic".
        const QStringList parts = it.value().toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& p : parts) {
            if (p == QLatin1String("bold")) s.bold = true;
            else if (p == QLatin1String("italic")) s.italic = true;
            else if (QColor::isValidColorName(p)) s.color = QColor::fromString(p);
        }
    }
}

const HighlightTheme& HighlightTheme::light() {
    // A function-local static is built once, with thread-safe initialisation, and lives until
    // exit.
    static const HighlightTheme theme(QStringLiteral("light"));
    return theme;
}

const HighlightTheme& HighlightTheme::dark() {
    static const HighlightTheme theme(QStringLiteral("dark"));
    return theme;
}

}  // namespace lumova::preview
