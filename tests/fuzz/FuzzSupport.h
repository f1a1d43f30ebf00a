#pragma once
// Shared helpers of the libFuzzer targets: the input as bytes or text, and a Qt application for
// the targets that need one (fonts, painting).

#include <QByteArrayView>
#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace lumova::fuzz {

inline QByteArrayView bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), qsizetype(size)};
}

// Lenient UTF-8: invalid sequences become U+FFFD, so every input reaches the parser as text.
inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// Splits "first line\nrest": a selector (a grammar key, a frame kind …) and the payload.
inline std::pair<QString, QString> selectorAndText(const uint8_t* data, size_t size) {
    const QByteArrayView all = bytes(data, size);
    const qsizetype nl = all.indexOf('\n');
    if (nl < 0 || nl > 64) return {QString(), QString::fromUtf8(all)};
    return {QString::fromUtf8(all.first(nl)).trimmed(), QString::fromUtf8(all.sliced(nl + 1))};
}

// A headless GUI application, created once (offscreen platform, no display needed).
inline void ensureGuiApp() {
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "*.debug=false;qt.*=false");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace lumova::fuzz
