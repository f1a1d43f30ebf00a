#include "CommandRegistry.h"

#include "preview/engine/FormatRules.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>

namespace lumova::inspect {

using namespace preview;

CommandRegistry& CommandRegistry::instance() {
    static CommandRegistry registry;
    return registry;
}

bool CommandRegistry::add(Command command) {
    m_commands.removeIf([&](const Command& c) { return c.name == command.name; });
    m_commands.append(std::move(command));
    std::sort(m_commands.begin(), m_commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return true;
}

const Command* CommandRegistry::find(const QString& name) const {
    for (const Command& c : m_commands)
        if (c.name == name) return &c;
    return nullptr;
}

QList<Command> CommandRegistry::all() const { return m_commands; }

RendererList renderers() { return RendererRegistry::global().createAll(); }

std::shared_ptr<PreviewRenderer> chooseRenderer(const PreviewFile& file, const RendererList& list) {
    for (const auto& renderer : list) {
        std::optional<bool> answer;
        QEventLoop loop;
        QObject context;
        renderer->match(file, &context, [&](bool yes) {
            answer = yes;
            loop.quit();
        });
        if (!answer) {
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);   // a renderer that never answers
            loop.exec();
        }
        if (answer.value_or(false)) return renderer;
    }
    if (sniffText(file))
        for (const auto& renderer : list)
            if (renderer->name() == u"text") return renderer;
    return makeFallbackRenderer();
}

QJsonObject descriptorJson(const PreviewFile& file) {
    QJsonObject o{{"name", file.name()}, {"extension", file.extension()}, {"mimeType", file.mimeType()}};
    if (file.size()) o.insert("size", double(*file.size()));
    switch (file.sourceKind()) {
    case PreviewSource::Kind::Url:
        o.insert("source", "url");
        o.insert("url", file.url());
        break;
    case PreviewSource::Kind::LocalFile:
        o.insert("source", "local");
        o.insert("path", file.localPath());
        break;
    case PreviewSource::Kind::Blob: o.insert("source", "blob"); break;
    case PreviewSource::Kind::Bytes: o.insert("source", "bytes"); break;
    }
    return o;
}

PreviewFile fileFromArgument(const QString& argument) {
    return PreviewFile::fromSource(PreviewSource::fromUserText(argument));
}

QString jsonLine(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace lumova::inspect
