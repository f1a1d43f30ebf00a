/*
 * Stub renderers for engine tests. Renderer records every RenderRequest it receives and, unless
 * built as manual, finishes it at once with a TextInstance holding the file's name and the
 * capabilities in caps; a manual one leaves the request for the test to finish or fail later.
 * LateMatcher queues each match() answer until answerAll() runs, so tests control when
 * asynchronous matching replies. TextInstance keeps a static count of live instances, so tests can
 * check that a discarded result was destroyed.
 */
#pragma once

// Renderers for engine tests: each takes files by a rule, and answers its requests at once or
// when the test says so.

#include "preview/engine/Renderer.h"
#include "preview/engine/TextSearch.h"

#include <QTextDocument>

namespace stub {

using namespace lumova::preview;

// An instance with searchable, printable text; counts how many are alive.
class TextInstance : public RenderInstance, public StringListSearchable, public Printable {
public:
    // Raised in the constructor and lowered in the destructor, so a test compares it before and
    // after a call to see whether an instance was destroyed.
    inline static int alive = 0;
    TextInstance(QStringList segments, Capabilities caps = Capability::Search | Capability::Print)
        : RenderInstance(caps), StringListSearchable(segments) { ++alive; }
    ~TextInstance() override { --alive; }
    SearchableText* searchableText() override { return this; }
    Printable* printable() override { return this; }
    bool command(QStringView name) override {
        lastCommand = name.toString();
        return true;
    }
    std::unique_ptr<QTextDocument> printDocument() const override {
        auto doc = std::make_unique<QTextDocument>();
        QStringList all;
        // Joins every search segment with newlines, so the printed document holds the same text
        // that search looks through.
        for (int i = 0; i < searchSegmentCount(); ++i) all << searchSegment(i);
        doc->setPlainText(all.join(u'\n'));
        return doc;
    }
    QString lastCommand;
};

class Renderer : public PreviewRenderer {
public:
    Renderer(QString name, std::function<bool(const PreviewFile&)> rule, bool manual = false)
        : m_name(std::move(name)), m_rule(std::move(rule)), m_manual(manual) {}
    QString name() const override { return m_name; }
    bool matches(const PreviewFile& file) const override { return m_rule(file); }
    void render(const RenderRequest& request) override {
        requests.append(request);
        // caps is read here, at render time, so changing it only affects later requests; a manual
        // renderer only records, and the test calls finish() or fail() on the stored request.
        if (!m_manual) request.finish(std::make_unique<TextInstance>(QStringList{request.file().name()}, caps));
    }
    QList<RenderRequest> requests;
    Capabilities caps = Capability::Search | Capability::Print | Capability::Zoom;

private:
    QString m_name;
    std::function<bool(const PreviewFile&)> m_rule;
    bool m_manual;
};

// Answers match() only when the test calls answerAll().
class LateMatcher : public Renderer {
public:
    using Renderer::Renderer;
    void match(const PreviewFile& file, QObject*, std::function<void(bool)> answer) const override {
        // The answer calls matches() when answerAll() runs, not when match() was called, and the
        // lambda captures this, so the matcher must outlive its queued answers.
        pending.append([this, file, answer] { answer(matches(file)); });
    }
    void answerAll() {
        // The queue is swapped out first, so a match() issued while answering lands in a fresh
        // list and waits for the next answerAll().
        const auto all = std::exchange(pending, {});
        for (const auto& a : all) a();
    }
    mutable QList<std::function<void()>> pending;
};

}  // namespace stub
