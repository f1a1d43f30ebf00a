#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace lumova::preview {

// The engine's built-in texts. Two locale tables exist, "zh-CN" (the default) and "en-US"; the
// effective table is the chosen locale's table with the caller's overrides laid over key by key.
// Keys: loading, unsupportedTitle, downloadTitle, downloadFile, file, unnamedFile, format, unknown,
// mime, undeclared, size, source, remoteUrl, localFile.
class PreviewMessages {
public:
    PreviewMessages();   // zh-CN without overrides
    PreviewMessages(const QString& locale, const QHash<QString, QString>& overrides = {});

    // The text for a key; unknown keys answer the key itself.
    QString text(const QString& key) const;
    QString operator[](const QString& key) const { return text(key); }
    QVariantMap toVariantMap() const;
    const QString& locale() const { return m_locale; }

    // The locale's own table, before overrides. Unknown locales give the zh-CN table.
    static QHash<QString, QString> table(const QString& locale);
    static QStringList keys();

private:
    QString m_locale;
    QHash<QString, QString> m_texts;
};

}  // namespace lumova::preview
