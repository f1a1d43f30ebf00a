/*
 * Issues image captchas and checks answers to them. issue() first prunes expired and surplus
 * entries. It then makes an id and a code (the fixed code when one is set), draws the code as SVG
 * noise plus rotated glyphs, and stores the code with its expiry under the id. consume() removes
 * the entry on any attempt before it checks expiry and compares the answer, so every id works at
 * most once. latest() hands the last id and code, without the picture, to the control API. Callers
 * must serialize access.
 */
#include "Captcha.h"

#include "Secrets.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace lumova::service {

namespace {

// Letters and digits without look-alikes: no 0/O/o, 1/l/I/i, j, and no g/q (next to 9).
constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabdefhkmnprstuvwxyz";
// The canvas size in SVG units. Glyph spacing and the spread of the noise elements are derived
// from it.
constexpr int kWidth = 120;
constexpr int kHeight = 40;

// toHtmlEscaped handles only & < > and ", so the apostrophe is escaped as well. This covers every
// XML-special character before a glyph goes into its text element.
QString xmlEscape(const QString& text) {
    QString out = text.toHtmlEscaped();  // & < > "
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

// Draws each channel independently in [lo, hi] inclusive (bounded's upper limit is exclusive,
// hence the +1) and pads it to two hex digits. For example 10, 200 and 255 give "#0ac8ff".
QString colour(QRandomGenerator& rng, int lo, int hi) {
    auto channel = [&] { return rng.bounded(lo, hi + 1); };
    return QStringLiteral("#%1%2%3")
        .arg(channel(), 2, 16, QLatin1Char('0'))
        .arg(channel(), 2, 16, QLatin1Char('0'))
        .arg(channel(), 2, 16, QLatin1Char('0'));
}

// One decimal place keeps the SVG short. For example 12.345 becomes "12.3".
QString num(double v) {
    return QString::number(v, 'f', 1);
}

}  // namespace

QString CaptchaBook::randomCode(int length) {
    // sizeof counts the terminating NUL, so subtracting 1 gives the number of usable characters.
    // The answer is drawn from the system generator, while the noise in drawSvg uses the global
    // one.
    constexpr int alphabetSize = int(sizeof(kAlphabet)) - 1;
    QString code;
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) code += QLatin1Char(kAlphabet[gen->bounded(alphabetSize)]);
    return code;
}

QString CaptchaBook::drawSvg(const QString& code) {
    // The global generator is used only for the look of the picture, never for the answer itself.
    QRandomGenerator& rng = *QRandomGenerator::global();
    QStringList parts;
    parts << QStringLiteral(
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                 "viewBox=\"0 0 %1 %2\">")
                 .arg(kWidth)
                 .arg(kHeight);
    parts << QStringLiteral(
                 "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" rx=\"4\" fill=\"%3\"/>")
                 .arg(kWidth)
                 .arg(kHeight)
                 .arg(colour(rng, 232, 250));

    // Speckles and thin lines behind the characters.
    for (int i = 0; i < 24; ++i) {
        parts << QStringLiteral(
                     "<rect x=\"%1\" y=\"%2\" width=\"1.5\" height=\"1.5\" fill=\"%3\"/>")
                     .arg(num(rng.bounded(double(kWidth))), num(rng.bounded(double(kHeight))),
                          colour(rng, 100, 200));
    }
    for (int i = 0; i < 3; ++i) {
        parts << QStringLiteral(
                     "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                     "stroke-width=\"1\" opacity=\"0.7\"/>")
                     .arg(num(rng.bounded(20.0)), num(rng.bounded(double(kHeight))),
                          num(kWidth - rng.bounded(20.0)), num(rng.bounded(double(kHeight))),
                          colour(rng, 90, 190));
    }

    // The characters: coloured, each rotated a little about its own centre.
    const int n = std::max<int>(1, int(code.size()));
    // The glyphs share the width inside 8-unit margins. For 4 glyphs: step = (120 − 16) / 4 = 26,
    // and fontSize = min(26, 32.5) = 26. Because n is at least 1, an empty code does not divide by
    // zero.
    const double step = (kWidth - 16.0) / n;
    const double fontSize = std::min(26.0, step * 1.25);
    for (int i = 0; i < code.size(); ++i) {
        // Centres glyph i in its slot with jitter in [−3, 3). For i = 0 this gives 8 + 13 = 21 ±
        // 3.
        const double x = 8.0 + step * (i + 0.5) + (rng.bounded(6.0) - 3.0);
        // Puts the baseline below the middle so the glyph looks vertically centred: 20 + 26 × 0.35
        // = 29.1 ± 3.
        const double y = kHeight / 2.0 + fontSize * 0.35 + (rng.bounded(6.0) - 3.0);
        // bounded(-25, 26) yields whole degrees from −25 to 25. The rotation centre is the glyph's
        // x and the canvas's vertical middle (%6), not its jittered y.
        const int angle = rng.bounded(-25, 26);
        parts << QStringLiteral(
                     "<text x=\"%1\" y=\"%2\" font-family=\"DejaVu Sans, Verdana, Arial, "
                     "sans-serif\" font-size=\"%3\" font-weight=\"bold\" fill=\"%4\" "
                     "text-anchor=\"middle\" transform=\"rotate(%5 %1 %6)\">%7</text>")
                     .arg(num(x), num(y), num(fontSize), colour(rng, 20, 130))
                     .arg(angle)
                     .arg(num(kHeight / 2.0), xmlEscape(QString(code.at(i))));
    }

    // Curves across the characters.
    for (int i = 0; i < 2; ++i) {
        // Each curve starts within 10 units of the left edge and ends within 10 of the right edge.
        // Its control points sit around x 30–50 and 70–90, so it crosses the glyphs.
        parts << QStringLiteral(
                     "<path d=\"M%1 %2 C%3 %4, %5 %6, %7 %8\" stroke=\"%9\" stroke-width=\"%10\" "
                     "fill=\"none\" opacity=\"0.8\"/>")
                     .arg(num(rng.bounded(10.0)), num(8 + rng.bounded(24.0)),
                          num(30 + rng.bounded(20.0)), num(rng.bounded(double(kHeight))),
                          num(70 + rng.bounded(20.0)), num(rng.bounded(double(kHeight))),
                          num(kWidth - rng.bounded(10.0)), num(8 + rng.bounded(24.0)),
                          colour(rng, 40, 160))
                     .arg(num(1.2 + rng.bounded(1.0)));
    }
    parts << QStringLiteral("</svg>");
    // Joining with an empty separator gives the SVG as a single line.
    return parts.join(QString());
}

CaptchaBook::Issued CaptchaBook::issue() {
    const auto now = Clock::now();
    // Pruning before the insert leaves fewer than kMaxLive entries, so the table holds at most
    // kMaxLive after this call.
    prune(now);
    Issued issued;
    issued.id = randomHex(16);
    // A non-empty fixed code becomes the answer of every captcha, but each one still gets its own
    // id and a freshly drawn picture.
    issued.code = m_fixedCode.isEmpty() ? randomCode() : m_fixedCode;
    issued.svg = drawSvg(issued.code);
    m_entries.insert(issued.id, Entry{issued.code, now + kLifetime});
    // Only the id and code are kept, with an empty svg, for the control API's latest() lookup.
    m_latest = Issued{issued.id, issued.code, {}};
    return issued;
}

bool CaptchaBook::consume(const QString& id, const QString& answer) {
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend()) return false;
    // The entry is copied before erase invalidates the iterator. Erasing before the expiry and
    // answer checks means wrong and expired attempts both use the captcha up.
    const Entry entry = *it;
    m_entries.erase(it);
    // Expiry is checked here as well, because prune runs only when a captcha is issued. An entry
    // reaching exactly its expiry time counts as expired.
    if (Clock::now() >= entry.expires) return false;
    // The answer is trimmed and compared ignoring case. For example " ab3k " matches a code of
    // "AB3k".
    return answer.trimmed().compare(entry.code, Qt::CaseInsensitive) == 0;
}

std::optional<CaptchaBook::Issued> CaptchaBook::latest() const {
    return m_latest;
}

void CaptchaBook::prune(Clock::time_point now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Uses the same >= test as consume, so both treat an entry at its exact expiry time as
        // expired.
        if (now >= it->expires)
            it = m_entries.erase(it);
        else
            ++it;
    }
    // Never let a client that asks in a loop grow the table without bound: drop arbitrary
    // entries (they would expire soon anyway).
    while (m_entries.size() >= kMaxLive) m_entries.erase(m_entries.begin());
}

}  // namespace lumova::service
