// read-local PATH [--kind list|read]   the agent's local file tool on one path, without the grant
//                                      check: the response's members as JSON (ok, and content,
//                                      list, url or error). Pictures are not uploaded: the upload
//                                      step is reported as skipped with the name, type and size.

#ifdef LUMOVA_HAVE_LOCALFILES

#include "CommandRegistry.h"

#include "localfiles/LocalRead.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace lumova::inspect {
namespace {

int readLocal(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString path;
    QString kind = QStringLiteral("read");
    bool havePath = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--kind" && i + 1 < args.size()) {
            kind = args[++i];
            if (kind != u"list" && kind != u"read") {
                err << "lumova-inspect: --kind takes list or read\n";
                return 2;
            }
        } else if (!havePath) {
            path = args[i];
            havePath = true;
        } else {
            err << "lumova-inspect: one path only\n";
            return 2;
        }
    }
    if (!havePath) {
        err << "usage: lumova-inspect read-local PATH [--kind list|read]\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const localfiles::LocalReadResult result = localfiles::readLocalPath(path, kind, {QDir::homePath(), nullptr});
    QJsonObject o = result.fields();
    if (result.needsUpload) {
        o.insert("upload", QJsonObject{{"skipped", true},
                                       {"name", result.uploadName},
                                       {"mimeType", result.uploadMime},
                                       {"bytes", double(result.uploadBytes.size())}});
    }
    o.insert("path", path);
    o.insert("kind", kind);
    o.insert("elapsedMs", double(timer.elapsed()));
    out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return result.ok ? 0 : 1;
}

}  // namespace

LUMOVA_INSPECT_COMMAND(readLocal, {.name = "read-local",
                                   .usage = "read-local PATH [--kind list|read]",
                                   .summary = "the agent's local file tool on a path (no grant check), as JSON",
                                   .run = readLocal})

}  // namespace lumova::inspect

#endif
