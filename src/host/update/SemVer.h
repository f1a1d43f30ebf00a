#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumova {

// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) ordered by precedence: numeric
// parts numerically, a pre-release below its release, pre-release identifiers one by one
// (numbers below words, numbers numerically), build metadata ignored.
struct SemVer {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QString build;

    // Strict parse; a leading "v" is allowed. nullopt for anything else ("latest", "1.2", "01.2.3").
    static std::optional<SemVer> parse(const QString& text);
    QString toString() const;

    // <0, 0, >0 as a is below, equal to or above b in precedence.
    static int compare(const SemVer& a, const SemVer& b);
    friend bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }
    friend bool operator==(const SemVer& a, const SemVer& b) { return compare(a, b) == 0; }
};

}  // namespace lumova
