#pragma once

#include <QColor>
#include <QMetaType>
#include <QStringList>

namespace lumova::preview {

enum class Theme { Light, Dark, Auto };
Theme themeFromText(QStringView text);   // "light", "dark", "auto"; anything else → Light
QString themeText(Theme theme);

// The preview's named colour tokens. Light is the default; dark applies with theme "dark", or
// with "auto" while the system prefers a dark colour scheme.
struct Palette {
    Q_GADGET
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor mutedSurface MEMBER mutedSurface CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor mutedText MEMBER mutedText CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor buttonHover MEMBER buttonHover CONSTANT)
    Q_PROPERTY(QColor searchHighlight MEMBER searchHighlight CONSTANT)
    Q_PROPERTY(bool dark MEMBER isDark CONSTANT)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
public:
    QColor background;
    QColor surface;
    QColor mutedSurface;
    QColor text;
    QColor mutedText;
    QColor border;
    QColor buttonHover;
    QColor searchHighlight;
    bool isDark = false;

    static Palette light();
    static Palette dark();
    static Palette forTheme(Theme theme, bool systemPrefersDark);
    // The base font stack, most preferred first (Inter, system UI faces, a sans-serif).
    static QStringList fontFamilies();

    bool operator==(const Palette& other) const = default;
};

// Whether the system currently prefers a dark colour scheme (Qt 6.4 has no colorScheme(): this
// reads the application palette; LUMOVA_COLOR_SCHEME=dark|light overrides it).
bool systemPrefersDark();

}  // namespace lumova::preview

Q_DECLARE_METATYPE(lumova::preview::Palette)
