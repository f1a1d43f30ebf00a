#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova::preview {

// The rules of the media player window: volume and muting, the fullscreen states (real or the
// in-window substitute), Escape's three steps, the time text, the seek position and the heights of
// the audio bars. The QML window draws them and forwards input; one state per open window.
class MediaPlayerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted NOTIFY mutedChanged)
    // The muted icon shows when muted or at volume 0.
    Q_PROPERTY(bool showsMuted READ showsMuted NOTIFY mutedChanged)
    Q_PROPERTY(Fullscreen fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool substituteFullscreen READ isSubstituteFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool realFullscreen READ isRealFullscreen NOTIFY fullscreenChanged)
public:
    enum class Fullscreen { None, Real, Substitute };
    Q_ENUM(Fullscreen)

    static constexpr double kVolumeStep = 0.05;
    static constexpr int kBarCount = 40;

    explicit MediaPlayerState(QObject* parent = nullptr);

    double volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    bool showsMuted() const { return m_muted || m_volume == 0; }
    Fullscreen fullscreen() const { return m_fullscreen; }
    bool isSubstituteFullscreen() const { return m_fullscreen == Fullscreen::Substitute; }
    bool isRealFullscreen() const { return m_fullscreen == Fullscreen::Real; }

    // The slider: sets the volume (limited to 0 … 1, on the 0.05 grid) and mutes exactly when it is 0.
    Q_INVOKABLE void setVolume(double volume);
    // Whether a file is shown as audio (the bars) rather than video: an audio/ MIME type, or no
    // type and an audio extension.
    Q_INVOKABLE static bool isAudio(const QString& fileName, const QString& mimeType);

    // The mute button: toggles muting; unmuting at volume 0 sets the volume to 1.
    Q_INVOKABLE void toggleMute();

    // The fullscreen button. Leaves the substitute or real fullscreen (emitting exitRealFullscreen
    // for the latter); otherwise enters real fullscreen when the window took it (`realGranted`),
    // else the substitute.
    Q_INVOKABLE void toggleFullscreen(bool realGranted);
    // The window left real fullscreen by other means: both states clear.
    Q_INVOKABLE void windowLeftFullscreen();
    // Escape: "substitute" (left the substitute), "real" (asked the window to leave fullscreen) or
    // "close" (the window is to close).
    Q_INVOKABLE QString escape();

    // "m:ss" of a position in seconds; "0:00" for an unknown, negative or infinite value.
    Q_INVOKABLE static QString formatTime(double seconds);
    // "{current} / {duration}".
    Q_INVOKABLE static QString timeText(double currentSeconds, double durationSeconds);
    // The position a click on the seek bar asks for, in the duration's unit; -1 while the duration
    // is unknown or the bar has no width.
    Q_INVOKABLE static double seekTarget(double clickX, double barWidth, double duration);
    // The height of bar `index` in percent while playing at `timeMs`: 10 + |sin(t / 300 + i)| × 30.
    Q_INVOKABLE static double barHeight(int index, double timeMs);
    // The grow animation's duration of bar `index` in ms: 400 + 100 × (i mod 6).
    Q_INVOKABLE static int barAnimationMs(int index);

    // Sharing the window's file: {address, file name, MIME type}. The application installs the
    // handler (the share service); without one, share() does nothing.
    using ShareHandler = std::function<void(const QUrl& address, const QString& fileName, const QString& mimeType)>;
    static void setShareHandler(ShareHandler handler);
    Q_INVOKABLE void share(const QUrl& address, const QString& fileName, const QString& mimeType);

signals:
    void volumeChanged();
    void mutedChanged();
    void fullscreenChanged();
    // The window is to leave real fullscreen.
    void exitRealFullscreen();

private:
    void setMuted(bool muted);
    void setFullscreen(Fullscreen state);

    double m_volume = 1;
    bool m_muted = false;
    Fullscreen m_fullscreen = Fullscreen::None;
};

}  // namespace lumova::preview
