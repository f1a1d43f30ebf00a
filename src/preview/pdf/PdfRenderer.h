#pragma once

#include "PdfPageViewer.h"

#include "preview/engine/Renderer.h"

#include <memory>

namespace lumova::preview::pdf {

// The texts of the PDF renderer's cards.
inline const QString kEncryptedTitle = QStringLiteral("PDF 已加密，无法在线预览");
inline const QString kEncryptedLine = QStringLiteral("请下载后使用密码打开，或上传解密后的 PDF 文件。");
inline const QString kDownloadPdf = QStringLiteral("下载 PDF");
inline const QString kFailureTitle = QStringLiteral("PDF 预览失败");

// A shown PDF: the page viewer in its QML view (PdfViewer.qml, `viewer`), the toolbar commands,
// the text search over the pages' text and printing of the pages as pictures.
class PdfInstance : public RenderInstance, public SearchableText, public Printable {
    Q_OBJECT
public:
    // Takes the viewer (already open).
    PdfInstance(const RenderRequest& request, PdfPageViewer* viewer);
    ~PdfInstance() override;

    PdfPageViewer* viewer() const { return m_viewer; }

    void resize(QSize size) override;
    bool command(QStringView name) override;
    bool canCommand(QStringView name) const override;
    SearchableText* searchableText() override { return this; }
    Printable* printable() override { return this; }

    int searchSegmentCount() const override;
    QString searchSegment(int index) const override;
    void setSearchMatches(const QList<TextMatch>& matches) override;
    void revealSearchMatch(const TextMatch& match) override;

    int printPageCount() const override;
    QSizeF printPageSize(int page) const override;
    void paintPrintPage(int page, QPainter& painter, const QRectF& target) const override;

private:
    PdfPageViewer* m_viewer;
    bool m_zoomReported = false;
    // Printing renders on the GUI thread from a document of its own, opened on first use.
    mutable std::unique_ptr<PdfDocumentNow> m_printDocument;
};

// The "pdf" renderer.
class PdfRenderer : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("pdf"); }
    int priority() const override { return RendererPriority::Pdf; }
    Capabilities capabilities() const override {
        return Capability::Zoom | Capability::Rotate | Capability::Search | Capability::Print | Capability::Copy;
    }
    bool matches(const PreviewFile& file) const override;
    void render(const RenderRequest& request) override;
};

// The card for a document that failed to open: the encrypted card for password errors, else the
// failure card with the reason and the file name.
std::unique_ptr<RenderInstance> createPdfFailureCard(const RenderRequest& request, const QString& error);

}  // namespace lumova::preview::pdf
