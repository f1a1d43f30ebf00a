/*
 * Maps the agent's tool names to two short labels, one for process events and one for the line
 * under a running sub-task. Both tables are built once from the constant row list on first use and
 * kept for the program's life. The raw lookups return an empty string for any name without an
 * entry, and the label functions replace that empty result with a generic fallback.
 */
#include "ToolLabels.h"

#include <QHash>

namespace lumova {

namespace {

// A null label leaves the tool out of that table only, so its raw lookup there returns an empty
// string.
struct Row {
    const char* tool;
    const char* activity;  // nullptr: no entry
    const char* subtask;   // nullptr: no entry
};

// One row per tool name: the process-event label and the sub-task label.
constexpr Row kRows[] = {
    {"bash", "执行命令", "执行命令"},
    {"read", "读取文件", "读取文件"},
    {"write", "写入文件", "写入文件"},
    {"edit", "编辑文件", "编辑文件"},
    {"grep", "搜索内容", "检索内容"},
    {"glob", "查找文件", "查找文件"},
    {"list", nullptr, "查看目录"},
    {"todo_write", "更新任务清单", "更新任务清单"},
    {"knowledge_query", "查询知识库", "查询知识库"},
    {"knowledge_search_nodes", "查询知识库", "查询知识库"},
    {"knowledge_list_all", nullptr, "查询知识库"},
    {"knowledge_add_nodes", nullptr, "整理知识"},
    {"knowledge_add_edges", nullptr, "整理知识"},
    {"ask_user", "向你确认", "向你确认"},
    {"request_local_file", "读取本机文件（需授权）", nullptr},
    {"send_file_to_user", "发送文件", "发送文件"},
    {"download_file", "下载文件", "下载文件"},
    {"file_download", "下载文件", nullptr},
    {"memory_add", "记录记忆", "记录记忆"},
    {"memory_search", "检索记忆", "检索记忆"},
    {"web_search", "搜索网页", "搜索网页"},
    {"web-search", "搜索网页", "搜索网页"},
    {"ocr", "识别图片文字", "识别图片文字"},
    {"tts", "合成语音", "合成语音"},
    {"asr", "识别语音", nullptr},
    {"image_gen", "生成图片", nullptr},
    {"image_edit", "编辑图片", nullptr},
    {"latentsync", "生成数字人视频", nullptr},
    {"calculator", "计算", "计算"},
    {"get_time", "查询时间", "获取时间"},
    {"db_query", "查询数据", "查询数据"},
    {"upload", "上传文件", nullptr},
    {"dispatch_task", nullptr, "派发子任务"},
};

// Tool names are ASCII and read as Latin-1, while labels hold non-ASCII text and must be read as
// UTF-8; insert means a tool name listed twice would keep its later row's label.
struct Tables {
    QHash<QString, QString> activity;
    QHash<QString, QString> subtask;
    Tables() {
        for (const Row& row : kRows) {
            const QString tool = QString::fromLatin1(row.tool);
            if (row.activity) activity.insert(tool, QString::fromUtf8(row.activity));
            if (row.subtask) subtask.insert(tool, QString::fromUtf8(row.subtask));
        }
    }
};

// A function-local static is built on the first call, and C++ runs its initialisation once even
// when first calls race.
const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

// QHash::value returns an empty QString for a missing key, so unknown and empty names both yield
// "".
QString toolActivityLabels(const QString& toolName) {
    return tables().activity.value(toolName);
}

QString subtaskToolLabels(const QString& toolName) {
    return tables().subtask.value(toolName);
}

// The fallback also covers tools that have a row but no activity entry: "list" gets the generic
// text here but a real sub-task label.
QString toolActivityLabel(const QString& toolName) {
    const QString label = toolActivityLabels(toolName);
    return label.isEmpty() ? QStringLiteral("调用工具") : label;
}

QString subtaskToolLabel(const QString& toolName) {
    const QString label = subtaskToolLabels(toolName);
    return label.isEmpty() ? QStringLiteral("执行中") : label;
}

}  // namespace lumova
