#!/usr/bin/env python3
"""Writes the generated seeds of the fuzz targets: long lines and deep nesting for each format
(the hand-written realistic seeds sit beside them). Run again after changing it; the output is
deterministic."""
import json, os

HERE = os.path.dirname(os.path.abspath(__file__))

def put(target, name, data):
    d = os.path.join(HERE, "seeds", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)

LONG = 20000  # long-line seeds: several times the highlighter's per-line cap
DEEP = 3000   # nesting seeds: far beyond any recursion a parser could afford

# Text decoding.
put("decodetext", "utf8-zh.txt", "日志：服务启动完成\n第二行 with ASCII\n")
put("decodetext", "gbk-zh.txt", "中文文本，国标编码。\n".encode("gbk"))
put("decodetext", "utf8-cut-at-end.log", "完成".encode("utf-8") + "中".encode("utf-8")[:2])
put("decodetext", "utf8-one-bad-byte.txt", ("正常的行\n" * 40).encode("utf-8") + b"\xff" + "尾".encode())
put("decodetext", "utf16le-no-bom.txt", "plain text in UTF-16\n".encode("utf-16-le"))
put("decodetext", "utf16be-bom.txt", b"\xfe\xff" + "大端".encode("utf-16-be"))
put("decodetext", "binary.bin", bytes(range(256)) * 4)
put("decodetext", "long-line.txt", "x" * LONG + "字" * 100)

# Structure summaries (JSON, NDJSON, notebooks).
put("summary", "object.json", json.dumps({"name": "demo", "list": [1, 2.5e3, True, None], "nested": {"k": "v\u00e9"}}))
put("summary", "notebook.ipynb", json.dumps({"cells": [{"cell_type": "code", "source": ["print(1)"]}, {"cell_type": "markdown"}, {}],
                                              "metadata": {"kernelspec": {"display_name": "Python 3"}}}))
put("summary", "lines.ndjson", "\n".join(json.dumps({"i": i, "v": [i] * (i % 3)}) for i in range(30)) + "\n{broken\n")
put("summary", "deep-arrays.json", "[" * DEEP + "]" * DEEP)
put("summary", "deep-objects.json", '{"a":' * DEEP + "1" + "}" * DEEP)
put("summary", "long-string.json", json.dumps({"s": "\\u00e9" * 100 + "x" * LONG}))

# Highlighter: first line names the grammar.
grammars = sorted(f[:-5] for f in os.listdir(os.path.join(HERE, "../../src/preview/text/grammars")) if f.endswith(".json"))
generic = ('// comment\n# comment\n/* block */ -- sql comment\nname = "string with \\"escape\\"" \'single\' 42 3.14 0x1F\n'
           'if (x > 1) { return f(x, [1, 2]); } else:\n  key: value\n<tag attr="v">text</tag> $var @decorator\n')
for g in grammars:
    put("highlighter", g + ".txt", g + "\n" + generic)
put("highlighter", "yaml-dashes.txt", "yaml\n" + "-" * LONG)
put("highlighter", "yaml-prose.txt", "yaml\nkey: " + "lorem ipsum dolor sit amet " * (LONG // 27))
put("highlighter", "toml-string.txt", 'toml\nk = "' + "-" * LONG + '"')
put("highlighter", "markdown-emphasis.txt", "markdown\n" + "*a " * (LONG // 3))
put("highlighter", "json-deep.txt", "json\n" + "[" * DEEP + "]" * DEEP)
put("highlighter", "markup-deep.txt", "markup\n" + "<div>" * DEEP)
put("highlighter", "javascript-long.txt", "javascript\nvar s = '" + "\\'" * (LONG // 2) + "';")
put("highlighter", "python-quotes.txt", "python\n" + '"""' + "'" * LONG)

# Markdown blocks.
put("markdown", "readme.md", """# 标题 Title

Some *emphasis*, **strong**, `code`, ~~gone~~ and a [link](https://example.com "t") <https://a.b>.

- item
  - nested [x] task
1. one
2. two

> quote with `code`

| a | b |
|:--|--:|
| 1 | 2 |

```python
print("hi")
```

![alt](img.png) [^1]

[^1]: footnote
<div>html</div>
""")
put("markdown", "deep-lists.md", "".join("  " * i + "- x\n" for i in range(DEEP // 10)))
put("markdown", "deep-quotes.md", ">" * DEEP + " deep\n")
put("markdown", "deep-brackets.md", "[" * DEEP + "x" + "]" * DEEP)
put("markdown", "deep-emphasis.md", "*a **b " * (DEEP // 2))
put("markdown", "wide-table.md", "|" + "a|" * 2000 + "\n|" + "-|" * 2000 + "\n" + ("|" + "1|" * 2000 + "\n") * 20)
put("markdown", "long-line.md", "word " * (LONG // 5))
put("markdown", "quotes-then-brackets.md", ">" * DEEP + "[" * DEEP)
put("markdown", "one-table-row.md", "| a | b |\n|---|---|\n" + "x|" * LONG)
put("markdown", "footnotes-and-entities.md", "[^1]: one\n\n" + "a[^1] &amp; &#x4E2D; &bogus; [^[^" * 200 + "\n")
put("markdown", "streaming-chart.md", "```echarts\n{\n  \"series\": [\n    {\"type\": \"bar\", \"data\": [1, 2")

# Activity summaries: one event's content.
put("activity", "tool-result.json", json.dumps({"content": [{"type": "text", "text": "Successfully wrote 12 bytes to /tmp/a/b.md"}]}))
put("activity", "listing.txt", "total 8\ndrwxr-xr-x 2 u u 4096 Jan 1 00:00 .\n-rw-r--r-- 1 u u 12 Jan 1 00:00 a.txt\n")
put("activity", "error.json", json.dumps({"error": "Exception: failed", "status": 500}))
put("activity", "deep.json", "[" * DEEP + "]" * DEEP)
put("activity", "long-line.txt", "/workspace/sessions/abc123/" * (LONG // 27))

# Charts: a fence's option text.
bar = {"title": {"text": "销量"}, "legend": {"data": ["A", "B"]}, "xAxis": {"type": "category", "data": ["一", "二", "三"]},
       "yAxis": {"type": "value"}, "series": [{"name": "A", "type": "bar", "data": [5, 20, 36]},
                                               {"name": "B", "type": "line", "smooth": True, "data": [3, -2, 1e9]}]}
put("chart", "bar-line.json", json.dumps(bar, ensure_ascii=False))
put("chart", "pie.json", json.dumps({"series": [{"type": "pie", "radius": ["40%", "70%"], "data": [{"name": "x", "value": 1}, {"name": "y", "value": 0}]}]}))
put("chart", "scatter.json", json.dumps({"xAxis": {}, "yAxis": {}, "series": [{"type": "scatter", "data": [[1, 2], [3, 4]]}]}))
put("chart", "candlestick.json", json.dumps({"xAxis": {"data": ["d1", "d2"]}, "yAxis": {}, "series": [{"type": "candlestick", "data": [[1, 2, 0, 3], [2, 1, 0, 4]]}]}))
put("chart", "many-points.json", json.dumps({"xAxis": {"type": "category", "data": list(range(3000))}, "yAxis": {},
                                             "series": [{"type": "line", "data": list(range(3000))}]}))
put("chart", "deep.json", '{"series":' + "[" * DEEP + "]" * DEEP + "}")

# Captcha SVG.
put("captchasvg", "captcha.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40" viewBox="0 0 120 40">'
    '<rect width="100%" height="100%" fill="#f3f4f6"/><path d="M5 20 Q 40 5 80 30 T 115 10" stroke="#999" fill="none"/>'
    '<text x="10" y="28" font-size="24" fill="#333" transform="rotate(-5 20 20)">a7K2</text></svg>')
put("captchasvg", "external.svg", '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">'
    '<image xlink:href="file:///etc/passwd" width="10" height="10"/><use href="other.svg#x"/>'
    '<script>alert(1)</script><foreignObject><div/></foreignObject><a href="#ok"><rect width="5" height="5"/></a></svg>')
put("captchasvg", "deep-groups.svg", '<svg xmlns="http://www.w3.org/2000/svg">' + "<g>" * DEEP + "</g>" * DEEP + "</svg>")
put("captchasvg", "unclosed-images.svg", '<svg xmlns="http://www.w3.org/2000/svg">' + "<image x='1'>" * (DEEP // 3) + "</svg>")
put("captchasvg", "entities.svg", '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
    '<svg xmlns="http://www.w3.org/2000/svg"><text>&b;&b;</text></svg>')

# Frame dispatch: one frame per line.
frames = [
    {"type": "message_start"},
    {"type": "message_update", "assistantMessageEvent": {"type": "thinking_delta", "delta": "想一想"}},
    {"type": "message_update", "assistantMessageEvent": {"type": "text_delta", "delta": "答案 **粗体**"}},
    {"type": "tool_execution_start", "toolName": "web_search", "args": {"q": "x"}},
    {"type": "tool_progress", "toolName": "bash", "elapsedSec": 3, "limitSec": 600},
    {"type": "tool_execution_update", "content": "找到 3 条"},
    {"type": "tool_execution_end", "result": {"content": [{"type": "text", "text": "ok"}]}},
    {"type": "todo_update", "todos": [{"content": "a", "status": "pending"}, {"content": "b", "status": "completed"}]},
    {"type": "subtask", "id": "s1", "phase": "start", "description": "查资料"},
    {"type": "subtask", "id": "s1", "phase": "end", "ok": True, "summary": "done"},
    {"type": "ask_user", "question": "继续吗？", "options": ["是", "否"], "timeoutSec": 120},
    {"type": "ask_auto_selected", "answer": "是"},
    {"type": "context_status", "tokens": 181000, "suggestCompact": True},
    {"type": "context_compacted", "ok": True, "source": "auto"},
    {"type": "file_download", "filename": "报告.md", "content": "IyBoaQ==", "mimeType": "text/markdown"},
    {"type": "local_read_request", "id": "r1", "path": "/home/u/a.txt", "kind": "read"},
    {"type": "error", "message": "服务错误", "code": 500},
    {"type": "agent_end"},
]
put("framedispatch", "turn.ndjson", "\n".join(json.dumps(f, ensure_ascii=False) for f in frames) + "\n")
put("framedispatch", "long-delta.ndjson", json.dumps({"type": "message_update", "assistantMessageEvent": {"type": "text_delta", "delta": "字" * LONG}}, ensure_ascii=False) + "\n")
put("framedispatch", "deep.ndjson", '{"type":"tool_execution_end","result":' + "[" * 500 + "]" * 500 + "}\n")
