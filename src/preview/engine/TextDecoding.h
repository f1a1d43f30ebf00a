#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lumova::preview {

// Which decoder produced a text.
enum class TextEncoding {
    Utf8Bom,       // EF BB BF, rest as UTF-8 (invalid sequences replaced)
    Utf16LeBom,    // FF FE, rest as UTF-16 little-endian
    Utf16BeBom,    // FE FF, rest as UTF-16 big-endian
    Utf8,          // strict UTF-8 succeeded
    Gb18030,       // not UTF-8: GB18030 (a superset of GBK and GB2312)
    Gbk,           // GB18030 unavailable: GBK
    Utf8Lenient,   // neither available: UTF-8 with invalid sequences replaced
};
QString encodingName(TextEncoding encoding);   // "UTF-8 (BOM)", "UTF-16LE", "GB18030", …

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Decodes file bytes to text: a byte-order mark decides when present; otherwise strict UTF-8,
// and when that fails GB18030 (else GBK, else lenient UTF-8). Never fails. Pure and thread-safe:
// call it on a worker thread for large inputs.
DecodedText decodeText(QByteArrayView bytes);
inline QString decodeTextBytes(QByteArrayView bytes) { return decodeText(bytes).text; }

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF). Exposed for tests and benchmarks.
bool isValidUtf8(QByteArrayView bytes);

// Which of the Chinese decoders this build has (GB18030 and GBK come from the system's ICU).
bool hasGb18030Decoder();
bool hasGbkDecoder();

}  // namespace lumova::preview
