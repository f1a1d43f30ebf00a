/*
 * Pure functions decide what a waiting question card shows, and a QML singleton forwards to them.
 * Only hintText needs converting on the way, because QML hands its timeout over as a QVariant that
 * may be null, undefined or not a number.
 */
#include "AskCardRules.h"

#include <cmath>

namespace lumova::askcard {

QStringList options(const QStringList& pending) {
    QStringList list;
    // Blank or whitespace-only options are dropped, but kept ones stay untrimmed. When none
    // remain, the single default option is returned, so the card always has one button.
    for (const QString& o : pending)
        if (!o.trimmed().isEmpty()) list << o;
    if (list.isEmpty()) list << QStringLiteral("好的，继续");
    return list;
}

bool isRecommended(int index, int optionCount) {
    return index == 0 && optionCount >= 2;
}

bool showsQuestion(const QString& question) {
    const QString q = question.trimmed();
    return !q.isEmpty() && q != QStringLiteral("请回复");
}

int hintMinutes(std::optional<double> timeoutSec) {
    // "timeout or 120": an absent or zero timeout means two minutes.
    const double t = timeoutSec && std::isfinite(*timeoutSec) && *timeoutSec != 0 ? *timeoutSec : 120.0;
    // Examples: 90 s gives lround(1.5) = 2 minutes. 20 s rounds to 0 and is lifted to 1. NaN,
    // infinity or 0 fall back to 120 s, which gives 2.
    return std::max(1, int(std::lround(t / 60.0)));
}

QString hintText(std::optional<double> timeoutSec) {
    return QStringLiteral("%1 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话")
        .arg(hintMinutes(timeoutSec));
}

bool canSend(const QString& text) {
    return !text.trimmed().isEmpty();
}

QString autoSelectedText(const QString& answer) {
    return QStringLiteral("未及时选择，已自动采用推荐项：%1").arg(answer);
}

QString expiredText() {
    return QStringLiteral("该选择已过期，请直接在下方输入框输入你的要求");
}

}  // namespace lumova::askcard

namespace lumova {

AskCardRules::AskCardRules(QObject* parent) : QObject(parent) {}

QString AskCardRules::hintText(const QVariant& timeoutSec) const {
    bool ok = false;
    const double t = timeoutSec.isValid() && !timeoutSec.isNull() ? timeoutSec.toDouble(&ok) : 0;
    return askcard::hintText(ok ? std::optional<double>(t) : std::nullopt);
}

}  // namespace lumova
