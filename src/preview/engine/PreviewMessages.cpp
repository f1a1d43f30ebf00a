/*
 * Serves the engine's built-in texts from a static table that holds a Chinese and an English
 * string for each key. table() builds one locale's key-to-text hash from that table. The
 * constructor lays the caller's overrides over it, and text() and toVariantMap() read the merged
 * result.
 */
#include "PreviewMessages.h"

namespace lumova::preview {
namespace {

struct MessageRow {
    const char* key;
    const char16_t* zh;
    const char16_t* en;
};

// Rows are read in this order by keys() and table(). Adding a key means adding a row with both
// texts.
constexpr MessageRow kMessages[] = {
    {"loading", u"正在加载预览...", u"Loading preview..."},
    {"unsupportedTitle", u"当前文件暂不支持在线预览", u"Preview is not available for this file"},
    {"downloadTitle", u"当前文件可下载后查看", u"This file can be downloaded and opened locally"},
    {"downloadFile", u"下载文件", u"Download file"},
    {"file", u"文件", u"File"},
    {"unnamedFile", u"未命名文件", u"Untitled file"},
    {"format", u"格式", u"Format"},
    {"unknown", u"未知", u"Unknown"},
    {"mime", u"MIME", u"MIME"},
    {"undeclared", u"未声明", u"Not declared"},
    {"size", u"大小", u"Size"},
    {"source", u"来源", u"Source"},
    {"remoteUrl", u"远程 URL", u"Remote URL"},
    {"localFile", u"本地/内存文件", u"Local or in-memory file"},
};

}  // namespace

PreviewMessages::PreviewMessages() : PreviewMessages(QStringLiteral("zh-CN")) {}

// Only "en-US" is kept as the locale. Any other value, empty included, is stored as "zh-CN", which
// matches table(), which also picks English only for "en-US". Overrides replace existing keys and
// may add new ones.
PreviewMessages::PreviewMessages(const QString& locale, const QHash<QString, QString>& overrides)
    : m_locale(locale == u"en-US" ? locale : QStringLiteral("zh-CN")), m_texts(table(locale)) {
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) m_texts.insert(it.key(), it.value());
}

// A missing key answers itself, so text("nope") gives "nope".
QString PreviewMessages::text(const QString& key) const { return m_texts.value(key, key); }

QVariantMap PreviewMessages::toVariantMap() const {
    QVariantMap map;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) map.insert(it.key(), it.value());
    return map;
}

QHash<QString, QString> PreviewMessages::table(const QString& locale) {
    const bool english = locale == u"en-US";
    QHash<QString, QString> texts;
    for (const auto& row : kMessages)
        texts.insert(QString::fromLatin1(row.key), QString::fromUtf16(english ? row.en : row.zh));
    return texts;
}

QStringList PreviewMessages::keys() {
    QStringList list;
    for (const auto& row : kMessages) list.append(QString::fromLatin1(row.key));
    return list;
}

}  // namespace lumova::preview
