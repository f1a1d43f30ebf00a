#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace lumova::service {

// Image captchas for sign-in and registration: a short code drawn as SVG. Each is valid for five
// minutes and is consumed by the first attempt that names it, right or wrong.
// Not thread-safe: ServiceState guards it.
class CaptchaBook {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kLifetime{5};
    static constexpr int kCodeLength = 4;
    static constexpr int kMaxLive = 2000;

    struct Issued {
        QString id;
        QString code;
        QString svg;
    };

    // fixedCode: when not empty every captcha answers it (for tests and demos).
    explicit CaptchaBook(QString fixedCode = {}) : m_fixedCode(std::move(fixedCode)) {}

    Issued issue();
    // True when the captcha exists, has not expired and `answer` matches (trimmed, any case).
    // The captcha is gone afterwards either way.
    bool consume(const QString& id, const QString& answer);
    std::optional<Issued> latest() const;

    // Helpers, public for reuse.
    static QString randomCode(int length = kCodeLength);
    static QString drawSvg(const QString& code);

private:
    struct Entry {
        QString code;
        Clock::time_point expires;
    };
    void prune(Clock::time_point now);

    QString m_fixedCode;
    QHash<QString, Entry> m_entries;
    std::optional<Issued> m_latest;
};

}  // namespace lumova::service
