/*
 * Classifies error texts as password or encryption failures by keyword.
 */
#include "PasswordError.h"

#include <QRegularExpression>

namespace lumova::preview {

bool isPasswordError(const QString& name, const QString& message) {
    static const QRegularExpression words(
        QStringLiteral("\\b(password|encrypted|encrypt|protected|decrypt|permission)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The space keeps the name's last word apart from the message's first word, so \b still sees
    // them as separate words.
    const QString text = name + u' ' + message;
    if (words.match(text).hasMatch()) return true;
    return text.contains(u"加密") || text.contains(u"密码") || text.contains(u"受保护");
}

}  // namespace lumova::preview
