// chart FILE [--out PNG] [--json] [--size WxH] [--dark]
//     a chart option document (JSON, or a Markdown fence holding one) drawn by the app's own
//     renderer: the resolved axes and series as JSON, layout and paint times, and the picture.

#include "CommandRegistry.h"

#ifdef LUMOVA_HAVE_CHARTS

#include "charts/ChartOption.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

namespace lumova::inspect {
namespace {

// The option text of a file: the file itself, or the first ```echarts / ```chart fence in it.
QString optionText(const QString& text)
{
    // The lazy match runs from the first ```echarts or ```chart line, in any case and ignoring the
    // rest of that line, up to the next newline followed by ```; without such a fence the whole
    // text is the option.
    static const QRegularExpression fence(QStringLiteral("```(?:echarts|chart)[^\\n]*\\n([\\s\\S]*?)\\n```"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = fence.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

int run(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString path, png;
    bool json = false, dark = false;
    QSize size(640, 320);
    // Flags may come in any order. The first bare argument is the file; a second bare argument, an
    // unknown flag, or a value flag at the end without its value all lead to the usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--json") {
            json = true;
        } else if (a == u"--dark") {
            dark = true;
        } else if (a == u"--out" && i + 1 < args.size()) {
            png = args.at(++i);
        } else if (a == u"--size" && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(u'x');
            // A missing or non-numeric part becomes 0: "800" gives 800x0, which the range check
            // then rejects.
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
            if (size.width() < 50 || size.height() < 50 || size.width() > 8000 || size.height() > 8000) {
                err << "lumova-inspect chart: --size WxH between 50x50 and 8000x8000\n";
                return 2;
            }
        } else if (path.isEmpty() && !a.startsWith(u"--")) {
            path = a;
        } else {
            err << "usage: lumova-inspect chart FILE [--out PNG] [--json] [--size WxH] [--dark]\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "usage: lumova-inspect chart FILE [--out PNG] [--json] [--size WxH] [--dark]\n";
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "lumova-inspect chart: cannot read " << path << '\n';
        return 1;
    }
    // At most 64 MiB is read; a larger file is cut there before the fence is looked for.
    const QString text = optionText(QString::fromUtf8(file.read(64 * 1024 * 1024)));
    QElapsedTimer timer;
    timer.start();
    QJsonObject option;
    const charts::ChartState state = charts::chartState(text, &option);
    // Anything but Ready stops here: Error is reported as not a chart option, and every other
    // state as incomplete JSON.
    if (state != charts::ChartState::Ready) {
        err << "lumova-inspect chart: " << (state == charts::ChartState::Error ? "not a chart option" : "incomplete JSON") << '\n';
        return 1;
    }
    charts::ChartRenderer renderer;
    renderer.setOption(charts::ChartOption::fromJson(charts::adjustChartLayout(option)));
    // Parse time covers chartState, the layout adjustment and building the option; the timer is
    // then restarted for each later phase.
    const double parseMs = timer.nsecsElapsed() / 1e6;
    renderer.setSize(size);
    renderer.setDark(dark);
    // The renderer's surface and the image fill below both use the palette background of the
    // chosen mode.
    renderer.setSurface(charts::ChartRenderer::palette(dark).background);
    renderer.setFontFamily(QStringLiteral("Noto Sans CJK SC"));
    timer.restart();
    renderer.layout();
    const double layoutMs = timer.nsecsElapsed() / 1e6;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(charts::ChartRenderer::palette(dark).background);
    timer.restart();
    QPainter painter(&image);
    renderer.paint(painter);
    // The painter ends before the time is read, so paint time covers the drawing and nothing after
    // it.
    painter.end();
    const double paintMs = timer.nsecsElapsed() / 1e6;
    // The PNG is written only with --out; a failed save exits 1 without printing the description.
    if (!png.isEmpty() && !image.save(png, "PNG")) {
        err << "lumova-inspect chart: cannot write " << png << '\n';
        return 1;
    }
    QJsonObject result = renderer.describe();
    result.insert(QStringLiteral("parseMs"), parseMs);
    result.insert(QStringLiteral("layoutMs"), layoutMs);
    result.insert(QStringLiteral("paintMs"), paintMs);
    // --json prints the renderer's description with the three timings, indented; otherwise a
    // single summary line is printed.
    if (json) {
        out << QJsonDocument(result).toJson(QJsonDocument::Indented);
        return 0;
    }
    const QJsonArray series = result.value(QStringLiteral("series")).toArray();
    out << series.size() << " series";
    for (const QJsonValue& s : series)
        out << ", " << s.toObject().value(QStringLiteral("type")).toString() << ' '
            << s.toObject().value(QStringLiteral("values")).toArray().size();
    // Names listed under "unsupported" in the description are appended as the parts not drawn.
    if (result.contains(QStringLiteral("unsupported")))
        out << "; not drawn: " << result.value(QStringLiteral("unsupported")).toVariant().toStringList().join(QStringLiteral(", "));
    out << QStringLiteral("; parse %1 ms, layout %2 ms, paint %3 ms\n")
               .arg(parseMs, 0, 'f', 1).arg(layoutMs, 0, 'f', 1).arg(paintMs, 0, 'f', 1);
    return 0;
}

}  // namespace

LUMOVA_INSPECT_COMMAND(chart, {
    .name = QStringLiteral("chart"),
    .usage = QStringLiteral("chart FILE [--out PNG] [--json] [--size WxH] [--dark]"),
    .summary = QStringLiteral("draw a chart option with the app's renderer; resolved axes and series"),
    .run = run,
    .needsGui = true});

}  // namespace lumova::inspect

#endif
