#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lumova {

// A file handed to the share sheet as content.
struct SharedFile {
    QString name;
    QString mimeType;  // empty: application/octet-stream
    QByteArray data;
};

// One request to the system share sheet.
struct ShareRequest {
    QString title;
    QString text;
    QString url;
    QList<SharedFile> files;  // shared as content
    QStringList paths;        // shared by path
};

// Limits of the share sheet: requests beyond them are refused before they reach the system.
namespace shareLimits {
inline constexpr int kMaxFiles = 16;  // content files and paths together
inline constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
inline constexpr qint64 kMaxTotalBytes = 100LL * 1024 * 1024;
inline constexpr int kMaxNameBytes = 255;  // file names and MIME types
inline constexpr int kMaxPathBytes = 4096;
inline constexpr int kMaxTitleBytes = 1024;
inline constexpr int kMaxTextBytes = 64 * 1024;
inline constexpr int kMaxUrlBytes = 4096;
}  // namespace shareLimits

// Nothing when the request is within every limit, else why it is not.
std::optional<QString> checkShareRequest(const ShareRequest& request);

// The system share sheet. share() answers once, on the GUI thread: nothing when the sheet was
// shown, else an error text.
class IShare {
public:
    using Done = std::function<void(std::optional<QString> error)>;
    virtual ~IShare() = default;
    virtual bool canShare() const = 0;
    virtual void share(const ShareRequest& request, Done done) = 0;
};

// Platforms without a share sheet.
class UnsupportedShare final : public IShare {
public:
    bool canShare() const override { return false; }
    void share(const ShareRequest&, Done done) override;
};

// The platform's share sheet: NSSharingServicePicker on macOS, UnsupportedShare elsewhere.
std::unique_ptr<IShare> createSystemShare();

}  // namespace lumova
