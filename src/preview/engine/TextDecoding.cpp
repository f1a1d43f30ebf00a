#include "TextDecoding.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumova::preview {
namespace {

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

bool decoderAvailable(const char* name) {
    QStringDecoder decoder(name);
    return decoder.isValid();
}

// Decodes well-formed UTF-8 straight into UTF-16; nullopt at the first invalid sequence. One pass
// with an eight-byte ASCII fast path.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = dst;
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, widened to UTF-16 with two stores.
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(chunk) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(chunk, zero));
            dst += 16;
            p += 16;
        }
        if (p >= end) break;
#endif
        if (end - p >= 8) {
            quint64 chunk;
            std::memcpy(&chunk, p, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                for (int i = 0; i < 8; ++i) dst[i] = p[i];
                dst += 8;
                p += 8;
                continue;
            }
        }
        const unsigned char b0 = *p;
        if (b0 < 0x80) {
            *dst++ = b0;
            ++p;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return std::nullopt;
            *dst++ = char16_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return std::nullopt;
            if (b0 == 0xE0 && p[1] < 0xA0) return std::nullopt;    // overlong
            if (b0 == 0xED && p[1] >= 0xA0) return std::nullopt;   // surrogate
            *dst++ = char16_t(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
            continue;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 ||
                (p[3] & 0xC0) != 0x80)
                return std::nullopt;
            if (b0 == 0xF0 && p[1] < 0x90) return std::nullopt;    // overlong
            if (b0 == 0xF4 && p[1] >= 0x90) return std::nullopt;   // above U+10FFFF
            const char32_t cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            *dst++ = QChar::highSurrogate(cp);
            *dst++ = QChar::lowSurrogate(cp);
            p += 4;
            continue;
        }
        return std::nullopt;   // continuation byte, C0/C1 (overlong) or F5..FF
    }
    out.truncate(dst - start);
    return out;
}

// What a UTF-8 reading of bytes that are not well-formed UTF-8 looks like.
struct Utf8Faults {
    qsizetype invalid = 0;     // bytes that start no well-formed sequence
    qsizetype multiByte = 0;   // well-formed sequences of two to four bytes
    qsizetype cutAt = -1;      // where a sequence begins that the end of the bytes cut short
};

Utf8Faults scanUtf8(QByteArrayView bytes) {
    Utf8Faults f;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
        else if (b0 >= 0xE0 && b0 <= 0xEF) need = 2, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        else if (b0 >= 0xF0 && b0 <= 0xF4) need = 3, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        int have = 0;
        while (have < need && i + 1 + have < n) {
            const unsigned char c = p[i + 1 + have];
            if (have == 0 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) break;
            ++have;
        }
        if (need > 0 && have == need) {
            ++f.multiByte;
            i += 1 + need;
        } else if (need > 0 && i + 1 + have == n) {
            f.cutAt = i;   // a well-formed start that the end of the bytes cut short
            i = n;
        } else {
            ++f.invalid;
            ++i;
        }
    }
    return f;
}

// The same for a GB18030 reading: one byte below 0x80; a lead byte 81..FE followed by a trail
// byte 40..7E or 80..FE, or by a digit, a lead byte and a digit (four-byte form).
struct GbFaults {
    qsizetype invalid = 0;
    qsizetype cutAt = -1;   // where a sequence cut short by the end begins (-1: none)
};

GbFaults scanGb18030(QByteArrayView bytes) {
    GbFaults f;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        if (!lead(b0)) {
            ++f.invalid;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            f.cutAt = i;
            break;
        }
        const unsigned char b1 = p[i + 1];
        if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE)) {
            i += 2;
        } else if (digit(b1)) {
            if (i + 2 >= n || (lead(p[i + 2]) && i + 3 >= n)) {
                f.cutAt = i;
                break;
            }
            if (lead(p[i + 2]) && digit(p[i + 3])) i += 4;
            else ++f.invalid, ++i;
        } else {
            ++f.invalid;
            ++i;
        }
    }
    return f;
}

// NUL bytes at one parity of positions only (ASCII-heavy UTF-16 without a BOM), anywhere, or not
// at all.
enum class NulPattern { None, Utf16Le, Utf16Be, Binary };

NulPattern nulPattern(QByteArrayView bytes) {
    if (!bytes.contains('\0')) return NulPattern::None;
    const qsizetype sample = std::min<qsizetype>(bytes.size(), 64 * 1024) & ~qsizetype(1);
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < sample; i += 2) {
        even += bytes[i] == '\0';
        odd += bytes[i + 1] == '\0';
    }
    const qsizetype pairs = std::max<qsizetype>(sample / 2, 1);
    // Text in UTF-16: most units of Latin text have a zero high byte; units with both bytes zero
    // (U+0000) hardly occur.
    if (odd * 10 >= pairs * 3 && even * 50 <= pairs) return NulPattern::Utf16Le;
    if (even * 10 >= pairs * 3 && odd * 50 <= pairs) return NulPattern::Utf16Be;
    return NulPattern::Binary;
}

DecodedText decodeChinese(QByteArrayView bytes, const char* name, TextEncoding encoding,
                          const GbFaults& faults) {
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    if (faults.cutAt < 0) return {decoder(bytes), encoding};
    // A character cut by the end of the file shows as one replacement character (the decoder
    // would drop it silently).
    QString text = decoder(bytes.first(faults.cutAt));
    text += QChar::ReplacementCharacter;
    return {std::move(text), encoding};
}

}  // namespace

QString encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8 (BOM)");
    case TextEncoding::Utf16LeBom: return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BeBom: return QStringLiteral("UTF-16BE");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Gb18030: return QStringLiteral("GB18030");
    case TextEncoding::Gbk: return QStringLiteral("GBK");
    case TextEncoding::Utf8Lenient: return QStringLiteral("UTF-8 (lenient)");
    case TextEncoding::Utf16Le: return QStringLiteral("UTF-16LE (no BOM)");
    case TextEncoding::Utf16Be: return QStringLiteral("UTF-16BE (no BOM)");
    case TextEncoding::Binary: return QStringLiteral("binary");
    }
    return {};
}

bool hasGb18030Decoder() {
    static const bool available = decoderAvailable("GB18030");
    return available;
}

bool hasGbkDecoder() {
    static const bool available = decoderAvailable("GBK");
    return available;
}

bool isValidUtf8(QByteArrayView bytes) { return decodeStrictUtf8(bytes).has_value(); }

DecodedText decodeText(QByteArrayView bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return {decodeWith(QStringConverter::Utf8, bytes.sliced(3)), TextEncoding::Utf8Bom};
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return {decodeWith(QStringConverter::Utf16LE, bytes.sliced(2)), TextEncoding::Utf16LeBom};
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return {decodeWith(QStringConverter::Utf16BE, bytes.sliced(2)), TextEncoding::Utf16BeBom};
    switch (nulPattern(bytes)) {
    case NulPattern::Utf16Le: return {decodeWith(QStringConverter::Utf16LE, bytes), TextEncoding::Utf16Le};
    case NulPattern::Utf16Be: return {decodeWith(QStringConverter::Utf16BE, bytes), TextEncoding::Utf16Be};
    case NulPattern::Binary: return {decodeWith(QStringConverter::Utf8, bytes), TextEncoding::Binary};
    case NulPattern::None: break;
    }
    if (auto text = decodeStrictUtf8(bytes)) return {std::move(*text), TextEncoding::Utf8};
    const Utf8Faults utf8 = scanUtf8(bytes);
    auto lenient = [&] {
        DecodedText d{decodeWith(QStringConverter::Utf8, utf8.cutAt < 0 ? bytes : bytes.first(utf8.cutAt)),
                      TextEncoding::Utf8Lenient};
        if (utf8.cutAt >= 0) d.text += QChar::ReplacementCharacter;  // one for the cut character
        return d;
    };
    // UTF-8 whose faults are a cut last character, or a few bad bytes among many well-formed
    // multi-byte characters (Chinese text in GBK forms almost none).
    if (utf8.invalid == 0 || utf8.invalid * 8 <= utf8.multiByte) return lenient();
    const char* chinese = hasGb18030Decoder() ? "GB18030" : hasGbkDecoder() ? "GBK" : nullptr;
    if (!chinese) return lenient();
    const GbFaults gb = scanGb18030(bytes);
    if (gb.invalid > 0 && utf8.invalid <= gb.invalid) return lenient();
    return decodeChinese(bytes, chinese, hasGb18030Decoder() ? TextEncoding::Gb18030 : TextEncoding::Gbk, gb);
}

}  // namespace lumova::preview
