#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace lumova {

// What the host reads from the system clipboard: file references and PNG image data.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual QList<QUrl> urls() const = 0;
    virtual QByteArray pngData() const = 0;
};

// The application's QClipboard.
class SystemClipboard final : public IClipboard {
public:
    QList<QUrl> urls() const override;
    QByteArray pngData() const override;
};

// File paths on the clipboard; when there are none, the PNG image saved to a new file in the
// private "lmv-clipboard" folder. Never fails: returns what it could collect.
QStringList readClipboardFiles(const IClipboard& clipboard, qint64 nowMs);

}  // namespace lumova
