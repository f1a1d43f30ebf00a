/*
 * Turns a PDF preview request into a shown instance. render() reads the file's bytes, builds a
 * page viewer with the request's fit and zoom, and opens the document on the viewer's worker. Only
 * when the viewer reports opened does it finish the request, either with a PdfInstance that wraps
 * the viewer or with a failure card. PdfInstance passes the engine's resize, command, search and
 * print calls on to the viewer. It prints from a second copy of the document that it opens itself.
 * Each asynchronous step checks request.isCurrent(), so a superseded request drops its work.
 */
#include "PdfRenderer.h"

#include "preview/engine/Cards.h"
#include "preview/engine/FileSource.h"
#include "preview/engine/FormatRules.h"
#include "preview/engine/PasswordError.h"

#include <QDebug>
#include <QPainter>

namespace lumova::preview::pdf {
namespace {

const QUrl kViewerQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Pdf/qml/PdfViewer.qml"));

}  // namespace

PdfInstance::PdfInstance(const RenderRequest& request, PdfPageViewer* viewer)
    : RenderInstance(Capability::Zoom | Capability::Rotate | Capability::Search | Capability::Print | Capability::Copy),
      m_viewer(viewer) {
    // From here the instance owns the viewer. Until now the viewer had no parent, which is why
    // every failure path in render() deletes it by hand.
    m_viewer->setParent(this);
    connect(m_viewer, &PdfPageViewer::zoomReported, this, &RenderInstance::zoomChanged);
    connect(m_viewer, &PdfPageViewer::textReadyChanged, this, &RenderInstance::searchableTextChanged);
    const QVariantMap properties{{QStringLiteral("viewer"), QVariant::fromValue<QObject*>(m_viewer)},
                                 {QStringLiteral("colors"), QVariant::fromValue(request.settings().palette)}};
    if (QQuickItem* item = request.createItem(kViewerQml, properties)) setItem(item);
}

PdfInstance::~PdfInstance() = default;

void PdfInstance::resize(QSize size) {
    m_viewer->setViewportSize(size.width(), size.height());
    // m_zoomReported limits this emit to the first resize of each instance. Later zoom changes
    // arrive through the zoomReported connection made in the constructor.
    if (!m_zoomReported) {
        // The first layout ran before the engine listened.
        m_zoomReported = true;
        emit zoomChanged(m_viewer->zoom());
    }
}

bool PdfInstance::command(QStringView name) { return m_viewer->command(name.toString()); }
bool PdfInstance::canCommand(QStringView name) const { return m_viewer->canCommand(name); }

int PdfInstance::searchSegmentCount() const { return m_viewer->pageCount(); }
QString PdfInstance::searchSegment(int index) const { return m_viewer->pageText(index); }
void PdfInstance::setSearchMatches(const QList<TextMatch>& matches) { m_viewer->setMatches(matches); }
void PdfInstance::revealSearchMatch(const TextMatch& match) { m_viewer->revealMatch(match); }

int PdfInstance::printPageCount() const { return m_viewer->pageCount(); }
// A page outside the known sizes gets kDefaultPageSize rather than an empty size.
QSizeF PdfInstance::printPageSize(int page) const { return m_viewer->pageSizes().value(page, kDefaultPageSize); }

void PdfInstance::paintPrintPage(int page, QPainter& painter, const QRectF& target) const {
    // The print document is opened lazily on the first printed page and reused for the rest, so
    // one print job parses the bytes only once.
    if (!m_printDocument) m_printDocument = std::make_unique<PdfDocumentNow>(m_viewer->bytes());
    const PdfRenderResult r = m_printDocument->render(page, surfaceSize(target.size().toSize(), 1));
    painter.fillRect(target, Qt::white);
    // A failed render gives a null image, which leaves only the white fill on the target.
    if (!r.image.isNull()) painter.drawImage(target, r.image);
}

bool PdfRenderer::matches(const PreviewFile& file) const { return matchesPdf(file); }

std::unique_ptr<RenderInstance> createPdfFailureCard(const RenderRequest& request, const QString& error) {
    // Encrypted documents get the encrypted card with a download action and no reason line.
    if (isPasswordError(error))
        return createEncryptedFileCard(request, EncryptedCardTexts{kEncryptedTitle, kEncryptedLine, kDownloadPdf});
    const QString line = failureReason(error) + QLatin1Char(' ') + request.file().name();
    return createFailureCard(request, kFailureTitle, line, kDownloadPdf);
}

void PdfRenderer::render(const RenderRequest& request) {
    // context exists only to anchor the read callback's lifetime. The callback deletes it first,
    // whatever the outcome.
    auto* context = new QObject;
    readFileBytes(request.file(), context, [request, context](BytesResult read) {
        context->deleteLater();
        // A newer request replaced this one while the bytes were being read, so this result is
        // dropped.
        if (!request.isCurrent()) return;
        if (!read.ok()) {
            qWarning().noquote() << "[PdfPreview] Failed to load PDF data:" << read.error;
            request.finish(createPdfFailureCard(request, read.error));
            return;
        }
        PdfPageViewer::Options options;
        options.fit = request.settings().fit == Fit::Actual ? FitMode::Actual : FitMode::Width;
        options.zoom = request.settings().zoom;
        // Laid out once the engine gives the instance its viewport's size (the request's size
        // may predate the window's first layout).
        auto* viewer = new PdfPageViewer(options);
        // The handler runs in the viewer's context, so it disappears if the viewer is destroyed
        // first. It is single-shot because it either hands the viewer to a PdfInstance or deletes
        // it.
        QObject::connect(viewer, &PdfPageViewer::opened, viewer, [request, viewer](const PdfOpenResult& result) {
            if (!request.isCurrent()) {
                viewer->deleteLater();
                return;
            }
            if (!result.ok) {
                qWarning().noquote() << "[PdfPreview] open failed:" << result.error;
                viewer->deleteLater();
                request.finish(createPdfFailureCard(request, result.error));
                return;
            }
            request.finish(std::make_unique<PdfInstance>(request, viewer));
        }, Qt::SingleShotConnection);
        // The bytes are moved into the viewer. The rest happens in the opened handler above.
        viewer->open(std::move(read.bytes));
    });
}

}  // namespace lumova::preview::pdf

LUMOVA_PREVIEW_RENDERER(pdf, lumova::preview::RendererPriority::Pdf, lumova::preview::pdf::PdfRenderer)
