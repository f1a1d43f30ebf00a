#include "host/files/Share.h"

#include "core/PrivateTempDir.h"
#include "host/files/BlobWriter.h"
#include "host/files/SaveLocation.h"

#import <AppKit/AppKit.h>
#include <QDateTime>
#include <QGuiApplication>
#include <QWindow>

namespace lumova {

namespace {

NSString* toNs(const QString& text) { return text.toNSString(); }

NSView* anchorView() {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow* w : windows) {
            if (w->isVisible()) {
                window = w;
                break;
            }
        }
    }
    if (!window) return nil;
    NSView* view = reinterpret_cast<NSView*>(window->winId());
    return view.window ? view.window.contentView : view;
}

// NSSharingServicePicker over the main window. Content files are written to the private
// "lmv-share" folder first: the picker shares files by URL.
class MacShare final : public IShare {
public:
    ~MacShare() override { [m_picker release]; }

    bool canShare() const override { return true; }

    void share(const ShareRequest& request, Done done) override {
        NSView* view = anchorView();
        if (!view) return done(QStringLiteral("没有可用的窗口"));
        NSMutableArray* items = [NSMutableArray array];
        if (!request.text.isEmpty()) [items addObject:toNs(request.text)];
        else if (!request.title.isEmpty() && request.files.isEmpty() && request.paths.isEmpty())
            [items addObject:toNs(request.title)];
        if (!request.url.isEmpty()) {
            NSURL* url = [NSURL URLWithString:toNs(request.url)];
            if (url) [items addObject:url];
        }
        for (const QString& path : request.paths) [items addObject:[NSURL fileURLWithPath:toNs(path)]];
        if (!request.files.isEmpty()) {
            const QString dir = privateTempDir(QStringLiteral("lmv-share"));
            if (dir.isEmpty()) return done(QStringLiteral("无法创建临时目录"));
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const SharedFile& file : request.files) {
                const NewFile written = writeNewFile(dir, safeFileName(file.name), file.data, now);
                if (written.path.isEmpty()) return done(written.error);
                [items addObject:[NSURL fileURLWithPath:toNs(written.path)]];
            }
        }
        if (items.count == 0) return done(QStringLiteral("没有可分享的内容"));
        [m_picker release];
        m_picker = [[NSSharingServicePicker alloc] initWithItems:items];
        const NSRect bounds = view.bounds;
        const NSRect anchor = NSMakeRect(NSMidX(bounds), NSMidY(bounds), 1, 1);
        [m_picker showRelativeToRect:anchor ofView:view preferredEdge:NSRectEdgeMinY];
        done(std::nullopt);
    }

private:
    NSSharingServicePicker* m_picker = nil;
};

}  // namespace

std::unique_ptr<IShare> createSystemShare() { return std::make_unique<MacShare>(); }

}  // namespace lumova
