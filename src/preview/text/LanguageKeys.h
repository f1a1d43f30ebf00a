#pragma once

#include <QString>

namespace lumova::preview {

// The language key of a file ("python", "markup", … or "none" for plain text), chosen by the
// first hit of: extension, lower-cased base name, base-name stem (up to its first "."), lower-cased
// MIME type. `extension` is the descriptor's lower-case extension without the dot.
QString languageKeyFor(const QString& name, const QString& extension, const QString& mimeType);

// The individual tables, "" when the table has no entry.
QString languageKeyForExtension(const QString& extension);
QString languageKeyForBaseName(const QString& lowerBaseName);
QString languageKeyForMimeType(const QString& mimeType);

// The language key for the language word of a fenced code block or a code element, as agents
// and authors write it: full names ("python"), usual short names ("py", "js", "yml", "sh",
// "c++", "golang", …) and file extensions, any case. The word itself, lower-cased, when it is
// none of those (a key without a grammar then stays plain); "none" for an empty word. Shared by
// the chat's code blocks and the preview's Markdown code blocks.
QString fenceLanguageKey(const QString& fenceLanguage);

// Lower-cased name after the last "/" or "\".
QString lowerBaseName(const QString& name);

// Keys whose grammar the renderer loads before showing the text. Other keys (jsx, scss, less,
// diff, c) are highlighted when their grammar is present, which in this build it always is.
bool isEagerGrammar(const QString& key);

}  // namespace lumova::preview
