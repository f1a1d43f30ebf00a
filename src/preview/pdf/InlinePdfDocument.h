#pragma once

#include "PdfPageViewer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumova::preview::pdf {

// The model of InlinePdfViewer (PDF data inside a message): the data (base64 text or bytes) is
// decoded on the thread pool and opened by a page viewer at actual size, zoom 0.5 … 4 in steps of
// 0.2; pages are drawn one below the other as they come near the visible area.
class InlinePdfDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QObject* viewer READ viewer NOTIFY statusChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY statusChanged)
    Q_PROPERTY(QString pageCountText READ pageCountText NOTIFY statusChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY zoomChanged)
public:
    enum class Status { Empty, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit InlinePdfDocument(QObject* parent = nullptr);
    ~InlinePdfDocument() override;

    QVariant data() const { return m_data; }
    // Base64 text (a "data:" URL prefix is accepted) or a byte array.
    void setData(const QVariant& data);
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    QObject* viewer() const { return m_viewer; }
    PdfPageViewer* pageViewer() const { return m_viewer; }
    int pageCount() const { return m_viewer && m_status == Status::Ready ? m_viewer->pageCount() : 0; }
    QString pageCountText() const;   // "{n} 页", "" until known
    double zoom() const { return m_zoom; }
    QString zoomText() const;        // "120%"
    const QByteArray& bytes() const { return m_bytes; }

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    // Writes the PDF's bytes to a local file (a path or a file: URL). Returns false on failure.
    Q_INVOKABLE bool saveTo(const QUrl& target) const;

signals:
    void dataChanged();
    void statusChanged();
    void zoomChanged();

private:
    void setStatus(Status status, const QString& error = {});
    void opened(const PdfOpenResult& result);

    QVariant m_data;
    QByteArray m_bytes;
    Status m_status = Status::Empty;
    QString m_errorText;
    QPointer<PdfPageViewer> m_viewer;
    double m_zoom = 1;
    quint64 m_generation = 0;
};

// The failure text: "PDF 预览失败：{message}", with "PDF 加载失败" when there is no message.
QString inlineFailureText(const QString& message);

}  // namespace lumova::preview::pdf
