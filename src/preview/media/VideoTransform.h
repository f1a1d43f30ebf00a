#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumova::preview {

// The picture transform of a shown video: scale 0.25 … 4 in steps of 0.25 (kept to two
// decimals), rotation in steps of 90° (not normalised), and whether the player is still there
// (false once the fallback card replaced it: no command does anything then). The orientation
// the file asks for (a display matrix of 90°) is added when drawing, so reset never undoes it.
class VideoTransform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the video preview")
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(int rotation READ rotation NOTIFY rotationChanged)
    Q_PROPERTY(int orientation READ orientation NOTIFY rotationChanged)
    // rotation + orientation: what the picture is turned by on screen.
    Q_PROPERTY(int shownRotation READ shownRotation NOTIFY rotationChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
public:
    static constexpr double kMinScale = 0.25;
    static constexpr double kMaxScale = 4;
    static constexpr double kStep = 0.25;

    explicit VideoTransform(QObject* parent = nullptr) : QObject(parent) {}

    double scale() const { return m_scale; }
    int rotation() const { return m_rotation; }
    int orientation() const { return m_orientation; }
    int shownRotation() const { return m_rotation + m_orientation; }
    bool isAvailable() const { return m_available; }

    // "zoom-in", "zoom-out", "zoom-reset", "rotate-right", "rotate-left". False when unavailable
    // or unknown.
    Q_INVOKABLE bool command(const QString& name);
    Q_INVOKABLE bool canCommand(const QString& name) const;
    // The file's own rotation in degrees (any multiple of 90 is kept; other values count as 0).
    Q_INVOKABLE void setOrientation(int degrees);
    void setUnavailable();

signals:
    void scaleChanged();
    void rotationChanged();
    void availableChanged();

private:
    void setScale(double scale);
    void setRotation(int rotation);

    double m_scale = 1;
    int m_rotation = 0;
    int m_orientation = 0;
    bool m_available = true;
};

}  // namespace lumova::preview
