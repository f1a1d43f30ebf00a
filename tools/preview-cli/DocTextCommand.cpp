// doc-text FILE [--ext .EXT] [--meta]     the text of a document (docx, pdf, xlsx, xls, xlsm, pptx,
//                                         pptm, ppsx) as the agent's local file tool extracts it;
//                                         --meta prints one JSON line (size, characters, time,
//                                         truncated, error) instead of the text

#include "CommandRegistry.h"

#include "formats/DocumentText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace lumova::inspect {
namespace {

int runDocText(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString path, extension;
    bool meta = false, ok = true;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        // A second file name, an unknown option, or --ext with no value ends parsing and leads to
        // the usage error.
        if (args[i] == u"--ext" && i + 1 < args.size()) extension = args[++i].toLower();
        else if (args[i] == u"--meta") meta = true;
        else if (path.isEmpty() && !args[i].startsWith(u"--")) path = args[i];
        else ok = false;
    }
    if (!ok || path.isEmpty()) {
        err << "usage: lumova-inspect doc-text FILE [--ext .EXT] [--meta]\n";
        return 2;
    }
    // Without --ext, the type comes from the file name's suffix, lower-cased; a name with no
    // suffix gives just ".".
    if (extension.isEmpty()) extension = u'.' + QFileInfo(path).suffix().toLower();
    // Both "--ext pdf" and "--ext .pdf" end up as ".pdf".
    if (!extension.startsWith(u'.')) extension.prepend(u'.');
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        err << "lumova-inspect: " << path << ": cannot read the file\n";
        return 1;
    }
    // Files over the limit are refused before reading rather than cut short.
    if (file.size() > formats::kMaxDocumentBytes) {
        err << "lumova-inspect: " << path << ": over " << formats::kMaxDocumentBytes / (1024 * 1024) << " MiB\n";
        return 1;
    }
    const QByteArray bytes = file.read(formats::kMaxDocumentBytes + 1);
    QElapsedTimer timer;
    // The timer covers extraction only, not reading the file.
    timer.start();
    const formats::DocumentTextResult r = formats::extractDocumentText(bytes, extension);
    const qint64 ms = timer.elapsed();
    if (meta) {
        QJsonObject o{{"path", path}, {"extension", extension}, {"bytes", double(bytes.size())},
                      {"supported", r.supported}, {"characters", double(r.text.size())},
                      {"truncated", r.truncated}, {"ms", double(ms)}};
        if (!r.error.isEmpty()) o.insert("error", r.error);
        out << jsonLine(o) << '\n';
        // With --meta, the exit code follows r.ok() and any error appears only inside the JSON
        // line, not on err.
        return r.ok() ? 0 : 1;
    }
    // An unsupported type is reported ahead of any extraction error.
    if (!r.supported) {
        err << "lumova-inspect: " << extension << " is not a document type that is read as text\n";
        return 1;
    }
    if (!r.error.isEmpty()) {
        err << "lumova-inspect: " << path << ": " << r.error << '\n';
        return 1;
    }
    // The trailing newline is written only when there is text, so an empty document prints
    // nothing.
    out << r.text << (r.text.isEmpty() ? "" : "\n");
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(docText, {.name = "doc-text",
                                 .usage = "doc-text FILE [--ext .EXT] [--meta]",
                                 .summary = "the text of a docx/pdf/xlsx/xls/pptx document, as the agent's file tool reads it",
                                 .run = lumova::inspect::runDocText})
