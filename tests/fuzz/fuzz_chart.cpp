// libFuzzer target: a chart fence's text through the option parser, the layout rules and the
// renderer (layout, painting, hit testing and tooltips) at a fixed size.
#include "FuzzSupport.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"

#include <QImage>
#include <QPainter>

using namespace lumova::charts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumova::fuzz::ensureGuiApp();
    QJsonObject json;
    chartState(lumova::fuzz::text(data, size), &json);
    if (json.isEmpty()) return 0;
    ChartRenderer renderer;
    renderer.setOption(ChartOption::fromJson(adjustChartLayout(json)));
    renderer.setSize(QSizeF(320, 200));
    static QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    renderer.paint(painter);
    const ChartRenderer::Hover hover = renderer.hoverAt(QPointF(160, 100));
    renderer.paintHover(painter, hover, QPointF(160, 100));
    renderer.tooltipLines(hover);
    return 0;
}
