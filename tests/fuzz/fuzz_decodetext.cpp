// libFuzzer target: decodeTextBytes never crashes, and the strict UTF-8 path agrees with Qt's
// own decoder on which inputs are well-formed.

#include "preview/engine/TextDecoding.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumova::preview;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DecodedText decoded = decodeText(bytes);
    if (decoded.encoding == TextEncoding::Utf8) {
        QStringDecoder reference(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString expected = reference(bytes);
        if (reference.hasError() || expected != decoded.text) std::abort();
    }
    return 0;
}
