/*
 * Holds the process-wide request hub: views call openPreview or openMedia, and the object re-emits
 * the properties unchanged as a signal for the window host.
 */
#include "PreviewRequests.h"

namespace lumova::preview {

PreviewRequests::PreviewRequests(QObject* parent) : QObject(parent) {}

PreviewRequests* PreviewRequests::instance() {
    static PreviewRequests* requests = new PreviewRequests;  // lives as long as the process
    return requests;
}

PreviewRequests* PreviewRequests::create(QQmlEngine*, QJSEngine*) {
    PreviewRequests* requests = instance();
    // Marks the one shared instance as C++-owned so the QML engine never deletes it.
    QJSEngine::setObjectOwnership(requests, QJSEngine::CppOwnership);
    return requests;
}

void PreviewRequests::openPreview(const QVariantMap& properties) { emit previewRequested(properties); }

void PreviewRequests::openMedia(const QVariantMap& properties) { emit mediaRequested(properties); }

}  // namespace lumova::preview
