// media-info FILE|URL...             the container facts (MediaHeaderInfo) of each file as JSON;
//                                    local files are read by seeking, URLs through HTTP Range
//                                    requests (only the pieces the inspectors ask for)
// media-info --batch DIR             the same for every file under DIR, one JSON line each, then a
//                                    summary line with the time per file
// media-info --time FILE...          the inspection's own time per file (median of 21 runs, each
//                                    opening the file), with the bytes and reads it took

#include "CommandRegistry.h"

#include "preview/media/MediaHeaderInfo.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace lumova::inspect {
namespace {

using namespace preview;

QString labelOf(const PreviewFile& file) { return mediaLabel(file.extension(), file.mimeType()); }

QJsonObject withInfo(QJsonObject o, const MediaHeaderInfo& info) {
    const QJsonObject fields = info.toJson();
    for (auto it = fields.begin(); it != fields.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

// Byte ranges of a URL over HTTP, one blocking request each (a local event loop; this tool has no
// other work). The total size comes from the first reply's Content-Range; a server that ignores
// Range answers the whole body, of which the first piece is kept.
class HttpRanges {
public:
    explicit HttpRanges(const QUrl& url) : m_url(url) {}

    QByteArray get(qint64 offset, qint64 length, qint64* total = nullptr) {
        // A hostile file could ask for a window per box: the walk ends after this many requests.
        if (++m_requests > kMaxRequests) return {};
        QNetworkRequest request(m_url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(offset) + '-' +
                                          QByteArray::number(offset + length - 1));
        QNetworkReply* reply = m_network.get(request);
        QByteArray bytes;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            bytes += reply->read(length - bytes.size());
            if (bytes.size() >= length) reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, reply, &QNetworkReply::abort);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 && status != 206) bytes.clear();
        if (total) {
            static const QRegularExpression range(QStringLiteral("/(\\d+)\\s*$"));
            const auto match = range.match(QString::fromLatin1(reply->rawHeader("Content-Range")));
            *total = status == 206 && match.hasMatch() ? match.captured(1).toLongLong() : bytes.size();
        }
        reply->deleteLater();
        return offset == 0 || status == 206 ? bytes : QByteArray();
    }

private:
    static constexpr int kMaxRequests = 64;
    QUrl m_url;
    int m_requests = 0;
    QNetworkAccessManager m_network;
};

QJsonObject inspectUrl(const QString& argument, const PreviewFile& file) {
    QJsonObject o{{"file", argument}};
    HttpRanges http(QUrl(file.url()));
    qint64 total = 0;
    const QByteArray first = http.get(0, 64 * 1024, &total);
    MediaRangeSource source(total, [&](qint64 offset, qint64 length) {
        if (offset + length <= first.size()) return first.mid(offset, length);
        return http.get(offset, length);
    });
    const MediaHeaderInfo info = inspectMediaSource(source, labelOf(file));
    o = withInfo(o, info);
    o.insert("bytesRead", double(source.bytesRead()));
    return o;
}

QJsonObject inspectArgument(const QString& argument) {
    const PreviewFile file = fileFromArgument(argument);
    if (file.sourceKind() == PreviewSource::Kind::Url) return inspectUrl(argument, file);
    QJsonObject o{{"file", argument}};
    MediaFileSource source(file.localPath());
    if (!source.error().isEmpty()) o.insert("error", source.error());
    return withInfo(o, inspectMediaSource(source, labelOf(file)));
}

int batch(const QStringList& paths, QTextStream& out) {
    QElapsedTimer total;
    total.start();
    qint64 recognised = 0, bytesRead = 0;
    for (const QString& path : paths) {
        const PreviewFile file = PreviewFile::fromLocalFile(path);
        MediaFileSource source(path);
        const MediaHeaderInfo info = inspectMediaSource(source, labelOf(file));
        bytesRead += source.bytesRead();
        if (info.note != u"暂未识别视频头结构" && info.note != u"无法读取本地头信息") ++recognised;
        out << jsonLine(withInfo({{"file", path}}, info)) << '\n';
    }
    QJsonObject summary = batchSummary(paths.size(), recognised, total.nsecsElapsed());
    summary.insert("bytesRead", double(bytesRead));
    out << jsonLine(summary) << '\n';
    return 0;
}

int timeInspection(const QStringList& files, QTextStream& out, QTextStream& err) {
    for (const QString& path : files) {
        if (!QFileInfo(path).isFile()) {
            err << "lumova-inspect: not a file: " << path << '\n';
            return 1;
        }
        const QString label = labelOf(PreviewFile::fromLocalFile(path));
        QList<qint64> runs;
        MediaHeaderInfo info;
        qint64 bytesRead = 0, reads = 0;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            MediaFileSource source(path);
            info = inspectMediaSource(source, label);
            runs.append(timer.nsecsElapsed());
            bytesRead = source.bytesRead();
            reads = source.mediumReads();
        }
        std::sort(runs.begin(), runs.end());
        out << jsonLine({{"file", path},
                         {"bytes", double(QFileInfo(path).size())},
                         {"format", info.format},
                         {"duration", info.duration},
                         {"bytesRead", double(bytesRead)},
                         {"reads", double(reads)},
                         {"us", double(runs.at(runs.size() / 2)) / 1000}})
            << '\n';
    }
    return 0;
}

int runInfo(const QStringList& args, QTextStream& out, QTextStream& err) {
    return runInfoCommand({QStringLiteral("media-info"), inspectArgument, batch, timeInspection}, args, out, err);
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(mediaInfo, {
    .name = QStringLiteral("media-info"),
    .usage = QStringLiteral("media-info FILE|URL... | --batch DIR | --time FILE..."),
    .summary = QStringLiteral("audio/video container facts (format, codec, size, duration, tracks) as JSON"),
    .run = lumova::inspect::runInfo,
})
