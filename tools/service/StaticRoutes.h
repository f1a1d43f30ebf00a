#pragma once

#include <QByteArray>

namespace lumova::service {

class Router;
class ServiceState;

// Static files of the service: GET /static/demo-chart.png (signed-in users), the picture the
// scripted agent shows in its answers.
void addStaticRoutes(Router& router, ServiceState& state);

// A generated bar chart as PNG bytes (no text; bars, grid and axes only).
QByteArray demoChartPng(int width = 640, int height = 360);

}  // namespace lumova::service
