#pragma once

#include "preview/engine/PreviewFile.h"
#include "preview/engine/PreviewMessages.h"
#include "preview/engine/Renderer.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>

namespace lumova::preview {

// One row of a card's definition list.
struct CardRow {
    QString label;
    QString value;
};

// The fallback card: a bold title, five rows (file, format, MIME, size, source) and a download
// link. In "download" mode the title is downloadTitle and the link takes keyboard focus.
struct FallbackCardContent {
    QString title;
    QList<CardRow> rows;
    QString downloadText;
    bool focusDownload = false;

    static FallbackCardContent build(const PreviewFile& file, const PreviewMessages& messages,
                                     FallbackMode mode);
};

// The encrypted-file card (PDF and word-processing renderers): title, one line, two rows (file,
// format) and a download link. Each of the three texts can be replaced by the caller.
struct EncryptedCardTexts {
    QString title;      // default "文件已加密，无法在线预览"
    QString line;       // default "请下载后在本地输入密码打开，或上传解密后的文件。"
    QString linkText;   // default "下载文件"
};

struct EncryptedCardContent {
    QString title;
    QString line;
    QList<CardRow> rows;
    QString downloadText;

    static EncryptedCardContent build(const PreviewFile& file, const EncryptedCardTexts& texts = {});
};

QVariantList cardRowsToVariant(const QList<CardRow>& rows);

// Ready-made instances showing the cards (the item is created when the request has a scene).
// Their text is searchable and printable; the download link emits downloadRequested.
std::unique_ptr<RenderInstance> createFallbackCard(const RenderRequest& request);
std::unique_ptr<RenderInstance> createEncryptedFileCard(const RenderRequest& request,
                                                        const EncryptedCardTexts& texts = {});
// A renderer's own failure card (damaged files): a bold title, one line and a download link.
std::unique_ptr<RenderInstance> createFailureCard(const RenderRequest& request, const QString& title,
                                                  const QString& line, const QString& linkText);

}  // namespace lumova::preview
