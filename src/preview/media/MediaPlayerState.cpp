/*
 * Holds the player window's rules. Volume snaps to the 0.05 grid and mute follows it to zero, and
 * unmuting at zero restores full volume. Fullscreen is a three-state machine driven by the button,
 * Escape and the window. Stateless helpers provide the time text, the seek position and the bar
 * animation. Setters emit only on an actual change. A volume change also emits mutedChanged
 * because showsMuted depends on the volume. The share handler is one static shared by every
 * instance.
 */
#include "MediaPlayerState.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lumova::preview {

namespace {

// A function-local static, so every window uses the same handler, created on first use.
MediaPlayerState::ShareHandler& shareHandler() {
    static MediaPlayerState::ShareHandler handler;
    return handler;
}

}  // namespace

MediaPlayerState::MediaPlayerState(QObject* parent) : QObject(parent) {}

void MediaPlayerState::setVolume(double volume) {
    // NaN or infinite input leaves both volume and mute untouched.
    if (!std::isfinite(volume)) return;
    // Worked examples: 0.437 becomes 8.74 steps, rounds to 9 and gives 0.45. 1.3 clamps to 1, and
    // -0.2 clamps to 0.
    volume = std::clamp(std::round(volume / kVolumeStep) * kVolumeStep, 0.0, 1.0);
    if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged();
        emit mutedChanged();   // showsMuted follows the volume
    }
    // This runs even when the volume is unchanged. Any non-zero slider value therefore unmutes,
    // and 0 mutes.
    setMuted(m_volume == 0);
}

bool MediaPlayerState::isAudio(const QString& fileName, const QString& mimeType) {
    const QString mime = mimeType.trimmed().toLower();
    if (mime.startsWith(u"audio/")) return true;
    // A specific non-audio type wins over the extension: "video/mp4" with "song.mp3" is not audio.
    // Only an empty type or octet-stream falls back to the extension.
    if (!mime.isEmpty() && mime != u"application/octet-stream") return false;
    static const QStringList extensions = QStringLiteral(
        "mp3 wav ogg oga aac m4a flac opus weba amr mid midi caf au snd wma aif aiff aifc").split(u' ');
    // Uses the text after the last dot, case-insensitively: "Track.FLAC" is audio, and a name
    // without a dot is not.
    const int dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && extensions.contains(fileName.mid(dot + 1).toLower());
}

void MediaPlayerState::toggleMute() {
    if (m_muted) {
        // The volume is set directly rather than through setVolume; setMuted(false) then emits
        // mutedChanged.
        if (m_volume == 0) {
            m_volume = 1;
            emit volumeChanged();
        }
        setMuted(false);
    } else {
        setMuted(true);
    }
}

void MediaPlayerState::setMuted(bool muted) {
    if (muted == m_muted) return;
    m_muted = muted;
    emit mutedChanged();
}

void MediaPlayerState::setFullscreen(Fullscreen state) {
    if (state == m_fullscreen) return;
    m_fullscreen = state;
    emit fullscreenChanged();
}

void MediaPlayerState::toggleFullscreen(bool realGranted) {
    switch (m_fullscreen) {
    case Fullscreen::Substitute:
        setFullscreen(Fullscreen::None);
        return;
    case Fullscreen::Real:
        setFullscreen(Fullscreen::None);
        // The state is already None when the signal fires, so handlers see fullscreen cleared.
        emit exitRealFullscreen();
        return;
    case Fullscreen::None:
        setFullscreen(realGranted ? Fullscreen::Real : Fullscreen::Substitute);
        return;
    }
}

void MediaPlayerState::windowLeftFullscreen() {
    // The substitute is drawn inside the window, so the window leaving fullscreen does not clear
    // it.
    if (m_fullscreen == Fullscreen::Real) setFullscreen(Fullscreen::None);
}

QString MediaPlayerState::escape() {
    switch (m_fullscreen) {
    case Fullscreen::Substitute:
        setFullscreen(Fullscreen::None);
        return QStringLiteral("substitute");
    case Fullscreen::Real:
        setFullscreen(Fullscreen::None);
        emit exitRealFullscreen();
        return QStringLiteral("real");
    case Fullscreen::None:
        break;
    }
    return QStringLiteral("close");
}

QString MediaPlayerState::formatTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    // Floors and shows only minutes: 125.9 s gives "2:05", and 3725 s gives "62:05", with no hours
    // field.
    const qint64 total = qint64(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString MediaPlayerState::timeText(double currentSeconds, double durationSeconds) {
    return formatTime(currentSeconds) + QStringLiteral(" / ") + formatTime(durationSeconds);
}

double MediaPlayerState::seekTarget(double clickX, double barWidth, double duration) {
    // !(barWidth > 0) also rejects a NaN width. -1 tells the caller not to seek.
    if (!std::isfinite(duration) || duration <= 0 || !(barWidth > 0) || !std::isfinite(clickX)) return -1;
    // The ratio is clamped so a click past either end seeks to 0 or to the end. Clicking at 150 on
    // a 300-wide bar with an 80 s duration gives 40.
    return std::clamp(clickX / barWidth, 0.0, 1.0) * duration;
}

double MediaPlayerState::barHeight(int index, double timeMs) {
    // The result stays within 10 to 40 percent.
    return 10 + std::abs(std::sin(timeMs / 300 + index)) * 30;
}

// Cycles through 400, 500 and so on up to 900 ms. abs makes negative indices use the same cycle.
int MediaPlayerState::barAnimationMs(int index) { return 400 + 100 * (std::abs(index) % 6); }

void MediaPlayerState::setShareHandler(ShareHandler handler) { shareHandler() = std::move(handler); }

void MediaPlayerState::share(const QUrl& address, const QString& fileName, const QString& mimeType) {
    // Does nothing until setShareHandler has installed a handler.
    if (shareHandler()) shareHandler()(address, fileName, mimeType);
}

}  // namespace lumova::preview
