#pragma once

#include <QByteArray>
#include <QString>

namespace lumova {

// Opens a file's bytes for preview: written to a new file in the private "lmv-preview" temporary
// folder (under a sanitised name) and shown by this program's own preview mode in a separate
// process ("--preview FILE"), or by the system's default application when that cannot start.
// The one place a message's file is opened; the in-window preview replaces it.
bool openInPreview(const QByteArray& bytes, const QString& name);

// The written copy's path; "" when it could not be written.
QString writePreviewCopy(const QByteArray& bytes, const QString& name);

}  // namespace lumova
