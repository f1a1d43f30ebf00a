/*
 * Maps the service's error codes to a banner title, description and level, and turns a broadcast
 * code and message into the map that QML banners read. describe() builds on serviceErrorFor().
 */
#include "ServiceErrors.h"

namespace lumova {

// Any code not listed gives nothing, which describe() reports as unknown.
std::optional<ServiceErrorInfo> serviceErrorFor(int code) {
    const auto warn = QStringLiteral("warn");
    const auto error = QStringLiteral("error");
    switch (code) {
    case 401: return ServiceErrorInfo{QStringLiteral("登录已过期"), QStringLiteral("您的登录状态已失效，请重新登录"), warn};
    case 402: return ServiceErrorInfo{QStringLiteral("请求付费失败"), QStringLiteral("付费请求未能完成，请稍后重试"), error};
    case 403: return ServiceErrorInfo{QStringLiteral("没有权限"), QStringLiteral("您没有权限执行该操作"), warn};
    case 429: return ServiceErrorInfo{QStringLiteral("请求过于频繁"), QStringLiteral("请求太频繁了，请稍后再试"), warn};
    case 452:
        return ServiceErrorInfo{QStringLiteral("积分已用完"),
                                QStringLiteral("积分余额不足，无法继续使用智能体对话，请联系管理员充值"), error};
    case 500: return ServiceErrorInfo{QStringLiteral("服务器开小差了"), QStringLiteral("服务暂时不可用，请稍后重试"), error};
    case 501: return ServiceErrorInfo{QStringLiteral("功能未开放"), QStringLiteral("该功能暂未开放，敬请期待"), warn};
    case 504:
        return ServiceErrorInfo{QStringLiteral("模型响应超时"), QStringLiteral("本次任务已自动终止，请重新发送消息重试"), warn};
    case 505:
        return ServiceErrorInfo{QStringLiteral("文件接收失败"), QStringLiteral("文件数据过大或损坏，请让 AI 重新发送该文件"), error};
    default: return std::nullopt;
    }
}

QVariantMap ServiceErrors::describe(int code, const QString& message) {
    const auto info = serviceErrorFor(code);
    // An unknown code gets only known=false, with no other keys.
    if (!info) return {{QStringLiteral("known"), false}};
    // 452 is the only code whose banner cannot be closed, and 401 the only one that sets relogin.
    return {
        {QStringLiteral("known"), true},
        {QStringLiteral("title"), info->title},
        {QStringLiteral("description"), info->description},
        {QStringLiteral("level"), info->level},
        {QStringLiteral("text"), message.trimmed().isEmpty() ? info->description : message},
        {QStringLiteral("closable"), code != 452},
        {QStringLiteral("relogin"), code == 401},
    };
}

}  // namespace lumova
