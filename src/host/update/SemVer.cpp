/*
 * Parses, prints and orders semantic versions. parse peels the build suffix and then the
 * pre-release suffix off the right end before splitting what remains into exactly three numbers.
 * compare ranks versions by precedence and ignores the build suffix. The file-local helpers
 * enforce the digit and identifier alphabets that both use.
 */
#include "SemVer.h"

namespace lumova {

namespace {

// Applied after trimming and removing the v, so the work spent on untrusted manifest text is
// bounded.
constexpr int kMaxLength = 256;

// ASCII digits only; Unicode digits such as full-width ones are rejected.
bool isNumeric(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// An empty identifier fails, so "1.0.0-" and "1.0.0-a..b" are rejected.
bool isIdentifier(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
        if (!ok) return false;
    }
    return true;
}

// A numeric core part: digits without a leading zero, fitting in 64 bits.
std::optional<quint64> number(const QString& s) {
    // "0" is allowed but "01" is not. A value above 2^64-1 makes toULongLong report failure, so it
    // yields nullopt.
    if (!isNumeric(s) || (s.size() > 1 && s.front() == u'0')) return std::nullopt;
    bool ok = false;
    const quint64 v = s.toULongLong(&ok);
    return ok ? std::optional<quint64>(v) : std::nullopt;
}

}  // namespace

std::optional<SemVer> SemVer::parse(const QString& input) {
    QString text = input.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V')) text.remove(0, 1);
    if (text.isEmpty() || text.size() > kMaxLength) return std::nullopt;
    SemVer v;
    // The plus is searched first, so a hyphen inside build metadata stays there. For example,
    // "1.0.0+build-7" has no pre-release.
    if (const qsizetype plus = text.indexOf(u'+'); plus >= 0) {
        v.build = text.mid(plus + 1);
        for (const QString& part : v.build.split(u'.'))
            if (!isIdentifier(part)) return std::nullopt;
        text.truncate(plus);
    }
    // Only the first hyphen starts the pre-release, so "1.0.0-rc-1" has the single identifier
    // "rc-1".
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) {
        v.preRelease = text.mid(dash + 1).split(u'.');
        for (const QString& part : v.preRelease) {
            if (!isIdentifier(part)) return std::nullopt;
            // Numeric identifiers may not have leading zeros, so "alpha.01" is rejected. "0a"
            // passes because it is not numeric.
            if (isNumeric(part) && part.size() > 1 && part.front() == u'0') return std::nullopt;
        }
        text.truncate(dash);
    }
    const QStringList core = text.split(u'.');
    if (core.size() != 3) return std::nullopt;
    const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

QString SemVer::toString() const {
    // Prints the normalized form without the v prefix or surrounding spaces.
    QString s = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (!preRelease.isEmpty()) s += u'-' + preRelease.join(u'.');
    if (!build.isEmpty()) s += u'+' + build;
    return s;
}

int SemVer::compare(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release ranks above any of its pre-releases.
    if (a.preRelease.isEmpty() != b.preRelease.isEmpty()) return a.preRelease.isEmpty() ? 1 : -1;
    // Identifiers are compared pairwise up to the shorter list; the first difference decides.
    const qsizetype n = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString& x = a.preRelease[i];
        const QString& y = b.preRelease[i];
        const bool xn = isNumeric(x), yn = isNumeric(y);
        if (xn && yn) {
            // Equal-length digit strings compare as text; a longer one is larger (no leading zeros).
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = QString::compare(x, y); c != 0) return c < 0 ? -1 : 1;
        } else if (xn != yn) {
            // A numeric identifier ranks below an alphanumeric one, so 1.0.0-1 < 1.0.0-alpha.
            return xn ? -1 : 1;
        } else if (const int c = QString::compare(x, y, Qt::CaseSensitive); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    // When all shared identifiers are equal, the longer list ranks higher, so 1.0.0-alpha <
    // 1.0.0-alpha.1.
    if (a.preRelease.size() != b.preRelease.size()) return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
    return 0;
}

}  // namespace lumova
