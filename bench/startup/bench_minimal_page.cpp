// The smallest program that shows what the sign-in page shows: a window with an account field, a
// password field, a "remember" box and a button (Basic style, the CJK face), loaded from inline
// QML. bench/startup.sh runs it beside the app; with LUMOVA_PERF=1 it prints the same
// "[perf] first-frame-ms" and "[perf] rss-kib" lines, so the two are compared in one run.
#include "host/PerfProbe.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

namespace {

const char* kPage = R"(
import QtQuick
import QtQuick.Controls.Basic
Rectangle {
    color: "#f4f5f8"
    Column {
        anchors.centerIn: parent
        width: 320
        spacing: 14
        TextField { width: parent.width; placeholderText: "请输入账号" }
        TextField { width: parent.width; placeholderText: "请输入密码"; echoMode: TextInput.Password }
        CheckBox { text: "记住密码" }
        Button { width: parent.width; text: "登录" }
    }
}
)";

}  // namespace

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);

    QQuickView view;
    view.resize(1000, 680);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    auto* component = new QQmlComponent(view.engine(), &view);
    component->setData(kPage, QUrl());
    auto* root = qobject_cast<QQuickItem*>(component->create());
    if (!root) {
        qWarning().noquote() << component->errorString();
        return 2;
    }
    view.setContent(QUrl(), component, root);
    const int settleMs = 1000;
    if (lumova::PerfProbe::enabled()) lumova::PerfProbe::attach(&view, settleMs);
    view.show();
    // Quit once the probe has reported (the app's screenshot run ends the same way).
    QTimer::singleShot(settleMs + 1500, &app, &QCoreApplication::quit);
    return app.exec();
}
