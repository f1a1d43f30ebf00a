#pragma once

#include <QString>

namespace lumova::preview {

// A copy of previewed content for the system's default application.
struct PreviewCopy {
    QString path;    // set on success
    QString error;   // set on failure
};

// Streams `source` into `folder` (default: the private "lmv-preview" temporary folder, mode
// 0700) under previewCopyName(filename, nowMs). The file is created new (O_EXCL: an existing
// file or a planted symbolic link is never opened or followed), readable by the user only; a
// name already taken gets "-1", "-2" … before its extension. Blocking: call off the GUI thread.
PreviewCopy writePreviewCopy(const QString& source, const QString& filename, qint64 nowMs,
                             const QString& folder = {});

// A program or script that the default application might run: by the name's extension, or by
// the executable bit of the file on disk.
bool isExecutableFile(const QString& path, const QString& filename);

}  // namespace lumova::preview
