// libFuzzer target: the audio/video container inspectors over any bytes, as a span and through a
// windowed Range reader (the path local files and URLs take). What must hold besides the
// sanitizers' checks: every answer has a format, both paths agree, counts are bounded by the
// input, a rotation is a quarter turn, and the panel's rows can always be made.

#include "FuzzSupport.h"

#include "preview/media/MediaHeaderInfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumova::preview;
    const QByteArrayView input = lumova::fuzz::bytes(data, size);
    const MediaHeaderInfo info = inspectMediaHeader(input, QStringLiteral("MP4"));
    if (info.format.isEmpty()) std::abort();
    if (info.rotation && (*info.rotation < 0 || *info.rotation > 270 || *info.rotation % 90 != 0)) std::abort();
    // A DASH "S" may repeat 2^31 times; anything else is at most one per byte.
    if (info.variants && (*info.variants < 0 || *info.variants > qint64(size))) std::abort();
    if (info.tracks && info.format != u"AVI" && (*info.tracks < 0 || *info.tracks > qint64(size))) std::abort();
    if (info.segments && *info.segments < 1 && info.format == u"DASH") std::abort();
    if (mediaInfoRows(info).isEmpty() || info.toJson().isEmpty()) std::abort();

    // The same bytes read in small windows, as a remote file would be: the same answer.
    MediaRangeSource remote(qint64(size), [&](qint64 offset, qint64 length) {
        return input.sliced(offset, length).toByteArray();
    }, 512);
    if (!(inspectMediaSource(remote, QStringLiteral("MP4")) == info)) std::abort();
    return 0;
}
