#include "StaticRoutes.h"

#include "Router.h"

#include <QtEndian>

#include <httplib.h>

#include <array>

namespace lumova::service {

namespace {

quint32 crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char byte : data) c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void appendBigEndian(QByteArray& out, quint32 value) {
    char b[4];
    qToBigEndian(value, b);
    out.append(b, 4);
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

// 8-bit RGB pixels, one filter byte (none) per row.
struct Canvas {
    int w, h;
    QByteArray rows;
    Canvas(int width, int height) : w(width), h(height), rows(height * (1 + 3 * width), '\0') {}
    void fill(int x0, int y0, int x1, int y1, quint32 rgb) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                char* p = rows.data() + y * (1 + 3 * w) + 1 + 3 * x;
                p[0] = char(rgb >> 16);
                p[1] = char(rgb >> 8);
                p[2] = char(rgb);
            }
    }
};

}  // namespace

QByteArray demoChartPng(int width, int height) {
    Canvas c(width, height);
    c.fill(0, 0, width, height, 0xffffff);
    const int left = 56, right = width - 24, top = 28, bottom = height - 40;
    for (int i = 0; i <= 4; ++i) {  // grid lines
        const int y = bottom - (bottom - top) * i / 4;
        c.fill(left, y, right, y + 1, i == 0 ? 0x8a91a0 : 0xe1e4ea);
    }
    c.fill(left, top, left + 1, bottom, 0x8a91a0);
    const int values[] = {62, 78, 71, 90, 84, 96};
    const quint32 colours[] = {0x4f5cf0, 0x5b8ff9, 0x4f5cf0, 0x5b8ff9, 0x4f5cf0, 0x5b8ff9};
    const int n = 6, slot = (right - left) / n;
    for (int i = 0; i < n; ++i) {
        const int x = left + i * slot + slot / 4;
        const int h = (bottom - top) * values[i] / 100;
        c.fill(x, bottom - h, x + slot / 2, bottom, colours[i]);
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    appendBigEndian(ihdr, quint32(width));
    appendBigEndian(ihdr, quint32(height));
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", qCompress(c.rows, 9).mid(4));  // qCompress: 4-byte length + zlib stream
    appendChunk(png, "IEND", {});
    return png;
}

void addStaticRoutes(Router& router, ServiceState&) {
    static const QByteArray chart = demoChartPng();
    router.add("GET", "/static/demo-chart\\.png", Access::User, [](Call& call) {
        call.res.set_header("Cache-Control", "private, max-age=3600");
        call.res.set_content(chart.constData(), size_t(chart.size()), "image/png");
    });
}

}  // namespace lumova::service
