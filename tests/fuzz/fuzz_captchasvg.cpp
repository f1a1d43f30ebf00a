// libFuzzer target: the captcha's SVG sanitiser and the SVG renderer that draws its output.
#include "FuzzSupport.h"
#include "session/SvgView.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumova::fuzz::ensureGuiApp();
    const QByteArray clean = lumova::SvgView::sanitize(lumova::fuzz::text(data, size));
    QSvgRenderer renderer(clean);
    if (renderer.isValid()) {
        static QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, 64, 32));
    }
    return 0;
}
