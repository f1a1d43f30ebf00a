/*
 * Turns a message's PDF data into an opened page viewer for QML. setData resets all state, decodes
 * base64 text on the global thread pool, and then, back on the application's thread, creates a
 * PdfPageViewer in actual-size, inline-zoom mode and hands it the bytes. A generation counter is
 * raised on each setData, so a decode that finishes after newer data arrived is dropped. Status
 * goes from Empty through Loading to Ready or Failed, driven by the decode result and the viewer's
 * opened signal. The zoom follows the viewer's zoomReported signal, and saveTo writes the kept
 * bytes out.
 */
#include "InlinePdfDocument.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSaveFile>
#include <QThreadPool>

namespace lumova::preview::pdf {

QString inlineFailureText(const QString& message) {
    // An empty or whitespace-only message is replaced by the generic load-failure text, so the
    // prefix never stands alone.
    return QStringLiteral("PDF 预览失败：%1").arg(message.trimmed().isEmpty() ? QStringLiteral("PDF 加载失败") : message);
}

InlinePdfDocument::InlinePdfDocument(QObject* parent) : QObject(parent) {}

InlinePdfDocument::~InlinePdfDocument() = default;

void InlinePdfDocument::setData(const QVariant& data) {
    m_data = data;
    emit dataChanged();
    // A new document: the old viewer (and its worker, with any running render) goes.
    const quint64 generation = ++m_generation;
    delete m_viewer;
    m_bytes.clear();
    // The zoom goes back to 1 right away; the new viewer reports its own zoom after its first
    // layout.
    m_zoom = 1;
    emit zoomChanged();
    // Invalid or null data ends in Empty status, and no decode is started.
    if (!data.isValid() || data.isNull()) {
        setStatus(Status::Empty);
        return;
    }
    setStatus(Status::Loading);
    QPointer<InlinePdfDocument> self(this);
    // A QString is taken as base64 text; any other variant is read as raw bytes through
    // toByteArray.
    const bool text = data.typeId() == QMetaType::QString;
    QString base64 = text ? data.toString() : QString();
    QByteArray raw = text ? QByteArray() : data.toByteArray();
    // Decoding a large base64 text is work for the pool, not the GUI thread.
    QThreadPool::globalInstance()->start([self, generation, base64 = std::move(base64), raw = std::move(raw), text]() mutable {
        QByteArray bytes = raw;
        QString error;
        if (text) {
            // For "data:application/pdf;base64,QUJD" the comma is found and mid(comma + 1) drops
            // the prefix; for plain base64, comma is -1 and mid(0) keeps the whole text.
            const qsizetype comma = base64.startsWith(QLatin1String("data:")) ? base64.indexOf(u',') : -1;
            // With AbortOnBase64DecodingErrors, any invalid character makes the result falsy, so
            // it is reported as an error instead of yielding partial bytes.
            const auto decoded = QByteArray::fromBase64Encoding(base64.mid(comma + 1).toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) bytes = *decoded;
            else error = QStringLiteral("invalid base64 data");
        }
        // The result is queued to qApp so the viewer is built on the application's thread; self is
        // a QPointer because the document may be destroyed while the pool works.
        QMetaObject::invokeMethod(qApp, [self, generation, bytes = std::move(bytes), error]() mutable {
            if (!self || self->m_generation != generation) return;
            if (!error.isEmpty()) {
                qWarning().noquote() << "[PdfPreview] load failed:" << error;
                self->setStatus(Status::Failed, inlineFailureText(error));
                return;
            }
            self->m_bytes = bytes;
            PdfPageViewer::Options options;
            options.fit = FitMode::Actual;
            options.pageGap = 10;
            options.inlineZoom = true;
            // The viewer is parented to the document, so it goes with it, or with the delete in
            // the next setData.
            auto* viewer = new PdfPageViewer(options, self);
            self->m_viewer = viewer;
            connect(viewer, &PdfPageViewer::opened, self, &InlinePdfDocument::opened);
            connect(viewer, &PdfPageViewer::zoomReported, self, [self](double zoom) {
                self->m_zoom = zoom;
                emit self->zoomChanged();
            });
            // m_bytes keeps its own copy for saveTo; the viewer gets the moved buffer.
            viewer->open(std::move(bytes));
        }, Qt::QueuedConnection);
    });
}

// Connected to the viewer's opened signal; only a successful open gives Ready.
void InlinePdfDocument::opened(const PdfOpenResult& result) {
    if (!result.ok) {
        qWarning().noquote() << "[PdfPreview] load failed:" << result.error;
        setStatus(Status::Failed, inlineFailureText(result.error));
        return;
    }
    setStatus(Status::Ready);
}

// The error text defaults to empty, so moving to Loading or Ready clears an earlier failure text.
// One signal covers status, errorText, viewer and both page-count properties.
void InlinePdfDocument::setStatus(Status status, const QString& error) {
    m_status = status;
    m_errorText = error;
    emit statusChanged();
}

QString InlinePdfDocument::pageCountText() const {
    return m_status == Status::Ready ? QStringLiteral("%1 页").arg(pageCount()) : QString();
}

// A zoom of 1.2 gives "120%".
QString InlinePdfDocument::zoomText() const { return QStringLiteral("%1%").arg(qRound(m_zoom * 100)); }

// Does nothing before the viewer exists, i.e. while decoding or after a decode failure.
void InlinePdfDocument::zoomIn() {
    if (m_viewer) m_viewer->command(QStringLiteral("zoom-in"));
}

void InlinePdfDocument::zoomOut() {
    if (m_viewer) m_viewer->command(QStringLiteral("zoom-out"));
}

bool InlinePdfDocument::saveTo(const QUrl& target) const {
    // Returns false while there are no bytes: empty data, still decoding, or a failed decode.
    if (m_bytes.isEmpty()) return false;
    // A file: URL becomes its local path; any other URL is used as a path string.
    QSaveFile file(target.isLocalFile() ? target.toLocalFile() : target.toString());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(m_bytes);
    // QSaveFile replaces the target only on commit, which returns false if the open or any write
    // failed.
    return file.commit();
}

}  // namespace lumova::preview::pdf
