#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace lumova::preview {

// One line of a structure summary: a label ("Notebook", "类型", "结构" …) and its value.
struct SummaryItem {
    QString label;
    QString value;
    bool operator==(const SummaryItem&) const = default;
};
using StructureSummary = QList<SummaryItem>;

// Lines of an NDJSON file that are parsed for its summary.
inline constexpr int kNdjsonSampleLines = 1000;

// The summary a text file gets, by kind: a notebook (extension ipynb or MIME
// "application/x-ipynb+json"; without a `cells` array it is summarised as JSON), NDJSON
// (extension ndjson or jsonl, or MIME "application/x-ndjson"), JSON (language key json or json5,
// parsed as strict JSON). Empty when the text does not parse or the file is of another kind.
// Memory is bounded by the text size and nesting depth costs no stack (no recursion).
StructureSummary summarizeStructure(QStringView text, const QString& extension,
                                    const QString& mimeType, const QString& languageKey);

StructureSummary summarizeNotebook(QStringView text);
StructureSummary summarizeNdjson(QStringView text);
StructureSummary summarizeJson(QStringView text);

// Strict JSON (RFC 8259) validation of one text, any nesting depth. `kind` receives the top-level
// kind: "object", "array", "string", "number", "boolean" or "null".
bool isStrictJson(QStringView text, QString* kind = nullptr);

}  // namespace lumova::preview
