#pragma once

#include <QString>
#include <functional>

namespace lumova {

class IStandardFolders;

// Save targets a delivered file may name: "default", "downloads", "desktop", "documents",
// "pictures", "videos". Anything else means "default".
QString normalizeTarget(const QString& value);
// "默认目录", "下载", "桌面", "文档", "图片", "视频"; the default label for unknown keys.
QString targetLabel(const QString& key);

// Longest file name written, in UTF-8 bytes (the common file-system limit).
inline constexpr int kMaxFileNameBytes = 255;

// Reduces a name that came from the agent or the service to one safe path component: the last
// component after "/" and "\", without control characters or invisible format characters (bidi
// overrides and isolates, zero-width marks), without leading dots (no hidden names: ".bashrc"
// becomes "bashrc"), at most 255 bytes (the extension is kept when shortening). An empty result
// becomes `fallback`.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("未命名文件"));

// The extension `name` ends in, with its dot: a dot followed by ASCII letters or digits at the
// end ("" when there is none). The save-as flow compares and appends these.
QString extensionOf(const QString& name);
bool hasExtension(const QString& name);

// True when something (a file, a folder, or a symbolic link, even a dangling one) holds `path`.
bool pathTaken(const QString& path);

// A name not yet present in `folder`: `name`, else "stem(1).ext" … "stem(999).ext", else
// "stem_{nowMs}.ext". The split is at the last dot unless that dot starts the name. Names longer
// than 255 bytes are shortened in the stem.
QString uniqueFileName(const QString& folder, const QString& name, qint64 nowMs);

// Resolves save targets to folders: named targets to the user's folders; "default" to the folder
// chosen in the settings when it exists, else Downloads, else home.
class SaveLocation {
public:
    // `saveDir` returns the folder chosen in the settings ("" when unset).
    SaveLocation(const IStandardFolders* folders, std::function<QString()> saveDir);

    QString resolveSaveDir(const QString& target) const;

private:
    const IStandardFolders* m_folders;
    std::function<QString()> m_saveDir;
};

}  // namespace lumova
