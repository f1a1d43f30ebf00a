#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace lumova {

// Decodes picture bytes from outside within a pixel budget: null when unreadable, empty or larger
// than `maxPixels` (width × height, before scaling); scaled down to fit `fit` (keeping the aspect)
// when it is valid; the file's orientation applied. Safe on any thread.
QImage decodeImage(const QByteArray& bytes, qint64 maxPixels, QSize fit = {});

}  // namespace lumova
