#include "TextDecoding.h"

#include <QStringDecoder>
#include <cstring>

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
    if (auto text = decodeStrictUtf8(bytes)) return {std::move(*text), TextEncoding::Utf8};
    if (hasGb18030Decoder()) {
        QStringDecoder decoder("GB18030");
        return {decoder(bytes), TextEncoding::Gb18030};
    }
    if (hasGbkDecoder()) {
        QStringDecoder decoder("GBK");
        return {decoder(bytes), TextEncoding::Gbk};
    }
    return {decodeWith(QStringConverter::Utf8, bytes), TextEncoding::Utf8Lenient};
}

}  // namespace lumova::preview
