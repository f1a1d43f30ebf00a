#pragma once

// The text an extractor collects, capped: appends past the cap are dropped and full() tells the
// loops to stop reading.

#include "formats/DocumentText.h"

#include <QString>
#include <QStringView>

namespace lumova::formats {

class TextSink {
public:
    explicit TextSink(qsizetype cap = kMaxExtractedChars) : m_cap(cap) {}

    void append(QStringView text) {
        if (m_full) return;
        const qsizetype room = m_cap - m_text.size();
        if (text.size() > room) {
            m_text += text.first(room);
            m_full = true;
        } else {
            m_text += text;
        }
    }
    void append(QChar c) { append(QStringView(&c, 1)); }
    bool full() const { return m_full; }
    void markTruncated() { m_full = true; }
    qsizetype size() const { return m_text.size(); }
    const QString& text() const { return m_text; }
    QString take() { return std::move(m_text); }

private:
    QString m_text;
    qsizetype m_cap;
    bool m_full = false;
};

}  // namespace lumova::formats
