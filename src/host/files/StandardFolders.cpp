/*
 * Maps each StandardFolder value to a path from Qt: the home folder from QDir, the others from
 * QStandardPaths' writable locations, with Videos taken from the movies location.
 */
#include "StandardFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace lumova {

QString SystemStandardFolders::location(StandardFolder folder) const {
    switch (folder) {
    case StandardFolder::Home: return QDir::homePath();
    case StandardFolder::Downloads: return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    case StandardFolder::Desktop: return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case StandardFolder::Documents: return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case StandardFolder::Pictures: return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case StandardFolder::Videos: return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    // Reached only for a value outside the listed cases; the empty path then means no folder, as
    // the interface allows.
    return {};
}

}  // namespace lumova
