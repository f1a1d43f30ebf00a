#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace lumova {

// The native dialogs the UI may open. Answers arrive later, once, on the GUI thread; an empty
// path means the user cancelled.
class IDialogs {
public:
    using PathCallback = std::function<void(const QString& path)>;
    virtual ~IDialogs() = default;
    // Save dialog starting at `defaultPath` (folder plus suggested name). The dialog itself asks
    // before replacing an existing file.
    virtual void saveFile(const QString& defaultPath, PathCallback done) = 0;
    // Folder picker: folders only, one choice.
    virtual void pickFolder(const QString& title, const QString& startFolder, PathCallback done) = 0;
    // Open dialog for existing files, several at once; `nameFilters` as QFileDialog takes them.
    // An empty list means the user cancelled. Without an implementation: always cancelled.
    using PathsCallback = std::function<void(const QStringList& paths)>;
    virtual void openFiles(const QString& title, const QStringList& nameFilters, PathsCallback done) {
        done({});
    }
};

// QFileDialog, shown window-modal without a nested event loop. Needs a QApplication; elsewhere it
// answers "cancelled" and logs why.
class WidgetDialogs final : public IDialogs {
public:
    void saveFile(const QString& defaultPath, PathCallback done) override;
    void pickFolder(const QString& title, const QString& startFolder, PathCallback done) override;
    void openFiles(const QString& title, const QStringList& nameFilters, PathsCallback done) override;
};

}  // namespace lumova
