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
    Utf8Lenient,   // UTF-8 with its few faults (or a cut last character) shown as U+FFFD
    Utf16Le,       // no BOM, but a NUL in every other byte: UTF-16 little-endian
    Utf16Be,       // the same, big-endian
    Binary,        // NUL bytes that are no UTF-16 pattern: not text (the text is lenient UTF-8)
};
QString encodingName(TextEncoding encoding);   // "UTF-8 (BOM)", "UTF-16LE", "GB18030", "binary" …

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Decodes file bytes to text. Never fails; pure and thread-safe: call it on a worker thread for
// large inputs. In order:
// 1. a byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE);
// 2. NUL bytes: at one parity of positions only (a NUL in every other byte) the bytes are UTF-16
//    without a BOM; anywhere else the file is binary;
// 3. strict UTF-8;
// 4. UTF-8 with U+FFFD for its faults when the only fault is a character cut at the end, or when
//    the faults are few beside well-formed multi-byte characters (a log with one bad byte);
// 5. GB18030 (else GBK) when its reading has no more faults than UTF-8's; a multi-byte character
//    cut at the end shows as U+FFFD there too. Otherwise UTF-8 with replacements.
DecodedText decodeText(QByteArrayView bytes);
inline QString decodeTextBytes(QByteArrayView bytes) { return decodeText(bytes).text; }

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF). Exposed for tests and benchmarks.
bool isValidUtf8(QByteArrayView bytes);

// Which of the Chinese decoders this build has (GB18030 and GBK come from the system's ICU).
bool hasGb18030Decoder();
bool hasGbkDecoder();

}  // namespace lumova::preview
