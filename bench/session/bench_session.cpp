// A long scripted session against lumova-service, for memory over time: the real app (composition
// root and root QML, software rendering) signs in, enters a workspace and keeps working: it sends
// a message, answers the agent's question, waits for the reply to finish, and every few turns
// opens a new conversation; some turns ask for chart-heavy answers. Resident memory is printed
// every minute.
//
// Usage: bench_session [--minutes N] [--agent-speed F]   (bench/session/run.sh)
#include "SceneSupport.h"
#include "ServiceProcess.h"
#include "app/CompositionRoot.h"
#include "app/QmlPlugins.h"
#include "chat/conversations/ConversationStore.h"
#include "host/HostApplication.h"
#include "host/PerfProbe.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace lumova;
using lumova::test::ServiceProcess;

namespace {

// Set in main once the composition root has started. Every lookup below goes through it.
QQuickView* g_view = nullptr;

QQuickItem* find(const char* name) {
    // Searches the view's content item for the item of that name, and returns null when it is
    // absent.
    return lumova::test::findItem(g_view->contentItem(), QString::fromLatin1(name));
}

bool visible(const char* name) {
    QQuickItem* item = find(name);
    return item && item->isVisible();
}

// Processes events until `done` or the timeout; false on timeout.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // The condition is checked before the timeout, so one that already holds returns at once.
    // qWait keeps events flowing in 50 ms steps while waiting.
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QTest::qWait(50);
    }
    return true;
}

void click(QQuickItem* item) {
    // A missing item is ignored, so the wait that follows times out instead of the program
    // crashing.
    if (!item) return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(g_view, Qt::LeftButton, {}, centre.toPoint());
}

void typeText(const QString& text) {
    // Each character is sent as text with an unknown key code, which lets the Chinese messages be
    // typed.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, g_view, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

bool typeInto(const char* labelledField, const QString& text) {
    QQuickItem* field = find(labelledField);
    // The labelled field exposes its inner input through the "field" property. That input is what
    // receives focus and keys.
    auto* input = field ? qobject_cast<QQuickItem*>(field->property("field").value<QObject*>()) : nullptr;
    if (!input) return false;
    click(input);
    if (!waitFor([input] { return input->hasActiveFocus(); }, 5000)) return false;
    typeText(text);
    return true;
}

bool replyDone(ConversationStore* store) {
    const Conversation* c = store->currentConversation();
    // A finished reply needs the user's message and an answer: the last message is from the
    // assistant, is no longer streaming, and has content.
    if (!c || c->messages.size() < 2) return false;
    const ChatMessage& last = c->messages.constLast();
    return last.role == u"assistant" && !last.isStreaming && !last.content.isEmpty();
}

// One turn: the message, the answer to the question when one comes, the finished reply.
bool turn(ConversationStore* store, const QString& message) {
    QQuickItem* input = find("composerInput");
    if (!input) return false;
    click(input);
    if (!waitFor([input] { return input->hasActiveFocus(); }, 5000)) return false;
    typeText(message);
    QTest::keyClick(g_view, Qt::Key_Return);
    // Waits up to 10 seconds for the assistant's message to appear. The result is ignored because
    // the longer wait below decides the turn.
    waitFor([store] { const Conversation* c = store->currentConversation(); return c && !c->messages.isEmpty() &&
                      c->messages.constLast().role == u"assistant"; }, 10000);
    return waitFor([store] {
        // Each poll answers a pending question by clicking its first option, and the turn may take
        // up to three minutes.
        if (visible("askOption0")) click(find("askOption0"));
        return replyDone(store);
    }, 180000);
}

}  // namespace

int main(int argc, char** argv) {
    // The platform and backend are set before the application is constructed, so the app can run
    // without a display and with software rendering.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    HostApplication app(argc, argv);
    // Test mode keeps the app's standard paths apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const qsizetype m = args.indexOf(QStringLiteral("--minutes"));
    // Index 0 is the program name, so a flag found at index 0 is not counted. A flag with no value
    // reads as 0 minutes, and the session loop then does not run.
    const double minutes = m > 0 ? args.value(m + 1).toDouble() : 30;
    const qsizetype s = args.indexOf(QStringLiteral("--agent-speed"));
    const QString speed = s > 0 ? args.value(s + 1) : QStringLiteral("0.5");

    ServiceProcess service({QStringLiteral("--agent-speed"), speed});
    // Exit code 2 marks a service that did not start, and 1 marks a sign-in that failed.
    if (!service.start()) {
        std::fprintf(stderr, "bench_session: lumova-service did not start (LUMOVA_SERVICE_BIN)\n");
        return 2;
    }
    QTemporaryDir data;
    StartupOptions options;
    options.endpoints = {service.baseUrl(), service.realtimeUrl()};
    options.dataDir = data.path();
    CompositionRoot root(&app, options);
    root.start();
    g_view = root.view();
    std::printf("minute 0.0: %.1f MiB (sign-in page)\n", PerfProbe::residentKiB() / 1024.0);

    // The chain stops at the first step that fails. The captcha is typed only once it is nearly
    // fully visible.
    bool ok = waitFor([] { return find("signInPage") && find("captchaBox") &&
                                  find("captchaBox")->property("opacity").toDouble() > 0.9; }, 20000) &&
              typeInto("accountField", service.demoAccount()) && typeInto("passwordField", service.demoPassword()) &&
              typeInto("captchaField", ServiceProcess::fixedCaptcha());
    if (ok) click(find("signInButton"));
    ok = ok && waitFor([] { return find("enterButton") && find("enterButton")->isEnabled(); }, 20000);
    if (ok) {
        click(find("workspaceCard-ws_default"));
        click(find("enterButton"));
    }
    ok = ok && waitFor([] { return find("chatPage") != nullptr; }, 20000);
    auto* store = ConversationStore::instance();
    ok = ok && store && waitFor([store] { return store->loaded(); }, 20000);
    if (!ok) {
        std::fprintf(stderr, "bench_session: could not sign in and reach the chat page\n");
        return 1;
    }
    std::printf("minute %.1f: %.1f MiB (chat page)\n", 0.0, PerfProbe::residentKiB() / 1024.0);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    int turns = 0, failed = 0, conversations = 0;
    double nextReport = 1;
    const QStringList messages{QStringLiteral("你好，请整理一份季度报告"), QStringLiteral("把数据画成图表"),
                               QStringLiteral("继续，补充每个渠道的细节"), QStringLiteral("再给一个 chart 对比")};
    while (clock.elapsed() < minutes * 60000) {
        // A new conversation starts on turn 0 and every fourth turn after it. With four messages
        // cycling by the same count, each conversation gets them in order.
        if (turns % 4 == 0) {
            click(find("newTaskButton"));
            ++conversations;
            QTest::qWait(300);
        }
        if (turn(store, messages[turns % messages.size()])) ++turns;
        else ++failed, ++turns;
        // A turn can take several minutes, so this loop prints one line for each minute that has
        // passed since the last report.
        while (clock.elapsed() >= nextReport * 60000) {
            std::printf("minute %.0f: %.1f MiB (%d turns, %d failed, %d new conversations)\n", nextReport,
                        PerfProbe::residentKiB() / 1024.0, turns, failed, conversations);
            std::fflush(stdout);
            ++nextReport;
        }
        QTest::qWait(500);
    }
    std::printf("end after %.1f min: %.1f MiB, %d turns (%d failed)\n", clock.elapsed() / 60000.0,
                PerfProbe::residentKiB() / 1024.0, turns, failed);
    // The exit code is 0 even when turns failed. The failure count appears only in the output.
    return 0;
}
