/*
 * Maps theme names to and from the Theme enum, supplies the fixed light and dark colour tokens and
 * the font stack, and decides whether the system currently prefers dark. forTheme joins these: an
 * explicit Light or Dark wins, and Auto follows the caller's systemPrefersDark flag.
 */
#include "Palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace lumova::preview {

Theme themeFromText(QStringView text) {
    // Matching is exact and case-sensitive, so "Dark" or an empty string gives Light.
    if (text == u"dark") return Theme::Dark;
    if (text == u"auto") return Theme::Auto;
    return Theme::Light;
}

QString themeText(Theme theme) {
    switch (theme) {
    case Theme::Dark: return QStringLiteral("dark");
    case Theme::Auto: return QStringLiteral("auto");
    // Light breaks out instead of returning, so any value outside the enum also ends at "light".
    case Theme::Light: break;
    }
    return QStringLiteral("light");
}

Palette Palette::light() {
    Palette p;
    p.background = QColor(0xf3f4f6);
    p.surface = QColor(0xffffff);
    p.mutedSurface = QColor(0xf8fafc);
    p.text = QColor(0x111827);
    p.mutedText = QColor(0x475569);
    p.border = QColor(0xd1d5db);
    p.buttonHover = QColor(0xeef2f7);
    p.searchHighlight = QColor(0xfde68a);
    p.isDark = false;
    return p;
}

Palette Palette::dark() {
    Palette p;
    p.background = QColor(0x111827);
    p.surface = QColor(0x1f2937);
    p.mutedSurface = QColor(0x273449);
    p.text = QColor(0xf9fafb);
    p.mutedText = QColor(0xcbd5e1);
    p.border = QColor(0x374151);
    p.buttonHover = QColor(0x334155);
    p.searchHighlight = QColor(0x92400e);
    p.isDark = true;
    return p;
}

Palette Palette::forTheme(Theme theme, bool systemPrefersDark) {
    const bool dark = theme == Theme::Dark || (theme == Theme::Auto && systemPrefersDark);
    return dark ? Palette::dark() : Palette::light();
}

QStringList Palette::fontFamilies() {
    return {QStringLiteral("Inter"),         QStringLiteral("ui-sans-serif"),
            QStringLiteral("system-ui"),     QStringLiteral("-apple-system"),
            QStringLiteral("BlinkMacSystemFont"), QStringLiteral("Segoe UI"),
            QStringLiteral("Noto Sans"),     QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("sans-serif")};
}

bool systemPrefersDark() {
    // The override is lowercased, so DARK works too. Any other value, or no value, falls through
    // to the palette check.
    const QByteArray forced = qgetenv("LUMOVA_COLOR_SCHEME").toLower();
    if (forced == "dark") return true;
    if (forced == "light") return false;
    // Without a QGuiApplication there is no palette to read, so light is assumed.
    if (!qGuiApp) return false;
    const QPalette palette = QGuiApplication::palette();
    // A window background darker than its text means a dark scheme. For example, a near-black
    // window with near-white text compares lower and returns true.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

}  // namespace lumova::preview
