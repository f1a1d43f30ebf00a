/*
 * Draws a fixed six-bar chart with Qt, encodes it as PNG and serves those bytes to signed-in users
 * at one route; the picture is built once, on the first call of addStaticRoutes, and reused for
 * every request.
 */
#include "StaticRoutes.h"

#include "DemoImages.h"
#include "Router.h"

#include <QPainter>

#include <httplib.h>

namespace lumova::service {

QByteArray demoChartPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Plot area inside fixed margins; at the default 640x360 it spans x 56..616 and y 28..320.
    const int left = 56, right = width - 24, top = 28, bottom = height - 40;
    for (int i = 0; i <= 4; ++i) {  // grid lines
        const int y = bottom - (bottom - top) * i / 4;
        painter.fillRect(left, y, right - left, 1, QColor(QRgb(i == 0 ? 0x8a91a0 : 0xe1e4ea)));
    }
    painter.fillRect(left, top, 1, bottom - top, QColor(QRgb(0x8a91a0)));
    const int values[] = {62, 78, 71, 90, 84, 96};
    const QRgb colours[] = {0x4f5cf0, 0x5b8ff9, 0x4f5cf0, 0x5b8ff9, 0x4f5cf0, 0x5b8ff9};
    const int n = 6, slot = (right - left) / n;
    for (int i = 0; i < n; ++i) {
        const int x = left + i * slot + slot / 4;
        // Each value is a percentage of the plot height: 62 of 292 pixels gives a 181-pixel bar,
        // half a slot (46 of 93 pixels) wide and offset a quarter slot.
        const int h = (bottom - top) * values[i] / 100;
        painter.fillRect(x, bottom - h, slot / 2, h, QColor(colours[i]));
    }
    painter.end();
    return encodePng(image);
}

void addStaticRoutes(Router& router, ServiceState&) {
    static const QByteArray chart = demoChartPng();
    router.add("GET", "/static/demo-chart\\.png", Access::User, [](Call& call) {
        call.res.set_header("Cache-Control", "private, max-age=3600");
        call.res.set_content(chart.constData(), size_t(chart.size()), "image/png");
    });
}

}  // namespace lumova::service
