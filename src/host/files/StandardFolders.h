#pragma once

#include <QString>

namespace lumova {

// The user's well-known folders.
enum class StandardFolder { Home, Downloads, Desktop, Documents, Pictures, Videos };

// Where the well-known folders are. An empty path means the system could not name the folder.
// Tests point the folders at temporary directories.
class IStandardFolders {
public:
    virtual ~IStandardFolders() = default;
    virtual QString location(StandardFolder folder) const = 0;
};

// QStandardPaths: the user's folders as the desktop environment names them (Movies on macOS).
class SystemStandardFolders final : public IStandardFolders {
public:
    QString location(StandardFolder folder) const override;
};

}  // namespace lumova
