#pragma once

#include <QString>
#include <QtGlobal>

namespace lumova::preview {

// Whether a file is too big to fetch and parse for an online preview without the user's consent:
// never for an absent or non-positive size; always above 80 MiB; office documents above 20 MiB;
// PDF above 40 MiB.
bool isLargeForPreview(const QString& name, qint64 size);

// "12 MB", "3.5 MB", "1 KB": MiB from 1 MiB up (whole from 10 MiB, one decimal below), else KiB
// rounded, at least 1; "" for an absent or non-positive size.
QString formatPreviewSize(qint64 bytes);

// How the preview window routes a file, from its name and type.
struct PreviewRoute {
    bool image = false;
    bool pdf = false;
    bool zip = false;
    bool archive = false;  // another archive format (never a ZIP)
    bool html = false;

    static PreviewRoute of(const QString& filename, const QString& mimeType);
};

// What the window's body shows, first match wins.
enum class PreviewBody {
    Gallery,
    LargeCard,
    ZipBrowser,
    ArchiveBrowser,
    ZipLoading,       // "正在读取压缩包…" or "ZIP 加载失败：…"
    ArchiveLoading,   // "正在读取压缩包…" or "压缩包加载失败：…"
    InlinePdf,
    HtmlRendered,
    Loading,          // "加载中..."
    Engine,
    Failed,           // the window's own loading failed: "加载失败：…"
};

struct PreviewBodyInputs {
    PreviewRoute route;
    bool gallery = false;       // an image group is given
    bool large = false;
    bool forced = false;        // the user chose "仍要在线预览"
    bool archiveReady = false;  // the archive was materialised for its browser
    bool hasData = false;       // base64 `data` given
    bool htmlRenderedReady = false;  // a sanitised rendering exists
    bool htmlRendering = false;      // the sanitised rendering is being made
    bool htmlSourceMode = false;
    bool loading = false;       // the window is fetching content itself
    bool hasContent = false;    // previewBlob or content the window loaded
};

PreviewBody selectPreviewBody(const PreviewBodyInputs& in);
QString previewBodyName(PreviewBody body);

// The file-type icon key of the header and the large-file card: "html", "pdf", "doc", "xls",
// "ppt", "md", "txt", "csv", "json", "xml", "image", "archive" or "file".
QString previewIconKind(const QString& filename);

// The name of a copy handed to the default application: "Lumova预览_{ms in base 36}_{name}" with
// \ / : * ? " < > | (and control characters) replaced by "_".
QString previewCopyName(const QString& filename, qint64 nowMs);

// Programs and scripts: never handed to the default application (which may run them).
bool isExecutableName(const QString& filename);

}  // namespace lumova::preview
