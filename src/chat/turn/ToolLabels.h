#pragma once

#include <QString>

namespace lumova {

// Short Chinese labels for the agent's tool names.
//
// toolActivityLabel: the text of a "tool_call" process event ("调用工具" for unknown or missing
// names). subtaskToolLabel: the line under a running sub-task ("执行中" for unknown or missing
// names). Both look names up exactly as the agent sends them.
QString toolActivityLabel(const QString& toolName);
QString subtaskToolLabel(const QString& toolName);

// The raw tables: empty for a name that has no entry.
QString toolActivityLabels(const QString& toolName);
QString subtaskToolLabels(const QString& toolName);

}  // namespace lumova
