#pragma once

#include "SaveLocation.h"
#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lumova {

class Clock;
class IDialogs;
class IStandardFolders;
class ShareService;
class Toasts;

// Puts delivered content on disk: the save-as flow with the native dialog, automatic saves into a
// target folder, the folder picker of the settings, and sharing through ShareService. Writes run
// off the GUI thread; results and toasts come back on it.
class SaveService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(SaveService)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)

public:
    struct Services {
        IDialogs* dialogs = nullptr;
        const IStandardFolders* folders = nullptr;
        std::function<QString()> saveDir;  // the folder chosen in the settings, "" when unset
        Toasts* toasts = nullptr;
        Clock* clock = nullptr;
        ShareService* share = nullptr;
    };
    // The written file's full path; "" when nothing was written (cancelled or failed).
    using PathCallback = std::function<void(const QString& path)>;

    SaveService(Services services, QObject* parent = nullptr);
    ~SaveService() override;

    // Save-as flow. The suggested extension is appended when the chosen path does not end in it.
    void saveBlob(const QByteArray& content, const QString& name, const QString& mimeType,
                  PathCallback done);
    // Save-as flow for Base64 content. The suggested extension is appended only when the chosen
    // name has none.
    void saveBase64(const QString& base64, const QString& name, const QString& mimeType,
                    PathCallback done);
    // Who tells the user that an automatic save failed: this service (a toast with the reason)
    // or the caller (which then gets "" and shows its own, so that one failure makes one toast).
    enum class FailureToast { Here, ByCaller };
    // Automatic save into the target's folder under a new, free name; never asks, never overwrites.
    void autoSaveBlob(const QByteArray& content, const QString& name, const QString& target,
                      PathCallback done, FailureToast failureToast = FailureToast::Here);
    // As autoSaveBlob; "" at once for empty text.
    void autoSaveBase64(const QString& base64, const QString& name, const QString& target,
                        PathCallback done, FailureToast failureToast = FailureToast::Here);
    // The folder picker ("选择文件保存目录"); "" when cancelled.
    void pickSaveDirectory(const QString& current, PathCallback done);

    QString resolveSaveDir(const QString& target) const { return m_location.resolveSaveDir(target); }
    bool canShare() const;

    // For views. Results arrive as signals.
    Q_INVOKABLE void saveText(const QString& text, const QString& name, const QString& mimeType = {});
    Q_INVOKABLE void saveBase64(const QString& base64, const QString& name, const QString& mimeType = {});
    Q_INVOKABLE int autoSaveText(const QString& text, const QString& name, const QString& target = {});
    Q_INVOKABLE int autoSaveBase64(const QString& base64, const QString& name, const QString& target = {});
    Q_INVOKABLE void pickSaveDirectory(const QString& current = {});
    Q_INVOKABLE QString targetLabel(const QString& target) const;
    // Shares Base64 content (may be empty) with an optional link and title.
    Q_INVOKABLE void share(const QString& base64, const QString& name, const QString& mimeType,
                           const QString& url, const QString& title);
    Q_INVOKABLE void shareUrl(const QString& url, const QString& title = {});

signals:
    void saved(const QString& path);
    void autoSaveFinished(int requestId, const QString& path);
    void saveDirectoryPicked(const QString& path);

private:
    void saveAs(std::optional<QByteArray> content, const QString& base64, const QString& name,
                bool appendUnlessSameExtension, const char* logTag, PathCallback done);
    void autoSave(std::optional<QByteArray> content, const QString& base64, const QString& name,
                  const QString& target, PathCallback done, FailureToast failureToast);

    Services m_services;
    SaveLocation m_location;
    int m_nextRequest = 1;
};

}  // namespace lumova
