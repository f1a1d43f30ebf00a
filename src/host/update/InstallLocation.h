#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace lumova {

// Writes the empty probe file at the path given and removes it again when it could be written;
// answers 0 or the errno of the failed write.
using WriteProbe = std::function<int(const QString& probePath)>;

// The probe of the real file system (open, close, unlink).
int writeProbeFile(const QString& probePath);

inline constexpr const char* kUpdateProbeName = ".lmv-update-probe";

// Whether an application bundle at `executablePath` (…/Name.app/Contents/MacOS/exe) can replace
// itself: nullopt when it can, else the message to show. A translocated or disk-image location
// is refused by its path alone; otherwise ".lmv-update-probe" is written into the bundle folder,
// and only a read-only file system or a refused permission count as "not writable".
std::optional<QString> checkMacInstallLocation(const QString& executablePath, const WriteProbe& probe = writeProbeFile);

// The same probe for a folder the updater must write into (the Linux bundle's parent folder).
std::optional<QString> checkWritableFolder(const QString& folder, const WriteProbe& probe = writeProbeFile);

// The update-time mapping of install errors: an error that reads like a read-only file system
// becomes "E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）".
QString mapReadOnlyInstallError(const QString& error);

inline constexpr const char* kReadOnlyPrefix = "E_READONLY_INSTALL:";

// How the running program was installed, which decides how it is updated.
struct Installation {
    QString bundleDir;       // a self-contained bundle the updater may replace (empty: none)
    QString bundleCheck;     // a file every bundle has, relative to bundleDir
    QString relaunch;        // what to start after an update
    QString packageManager;  // installed by a package manager, which updates it (empty: not)
};
inline constexpr const char* kBundleMarker = "lumova-bundle.json";
// A Linux bundle is {dir}/bin/<exe> beside {dir}/lumova-bundle.json (relaunched through the
// launcher {dir}/lumova); a .deb install is an executable that dpkg lists (`dpkgInfoDir`); a
// macOS bundle is the .app folder.
Installation detectInstallation(const QString& executablePath,
                                const QString& dpkgInfoDir = QStringLiteral("/var/lib/dpkg/info"));

}  // namespace lumova
