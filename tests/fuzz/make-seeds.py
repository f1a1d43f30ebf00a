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

# Updates: a manifest with long notes and deep nesting, and a signature with a long comment.
put("minisign", "long-notes.json", json.dumps({"version": "1.2.0", "notes": "更新" * LONG,
    "platforms": {"linux-x86_64": {"url": "https://a.example/x.tar.gz", "signature": "c2ln"}}}))
put("minisign", "deep-platforms.json", '{"version": "1.2.0", "platforms": ' + '{"a":' * DEEP + "1" + "}" * DEEP + "}")
put("minisign", "long-comment.minisig", "untrusted comment: x\nRUQcE9pVypzQv+w9bJnFfXKI//ss9b6x/z/bre1Fm/nZu3FkJ1o8AcyNuWtxn1OjdlTomeTBVdheCI2QRLCbSOpXajdphyzZ3A4=\ntrusted comment: "
    + "t" * LONG + "\nLk/V4EOQATsgpxQYj7YdGtvXRIBcGPu4AWWaoG0o00suTqsyotFUVuCp0nv/LJYUv2AxE043ZhVu8KxrglWCBg==\n")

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

# Picture header inspectors: small generated pictures of every format, then the long and deep ones.
import struct, zlib
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
def png(w, h, extra=b""):
    raw = b"".join(b"\x00" + b"\x80\x20\x20" * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + extra +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
def fctl(seq, w, h):
    return png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, 0, 0, 1, 10, 0, 0))
def sof(w, h, n):
    body = struct.pack(">BHHB", 8, h, w, n) + b"".join(bytes([i + 1, 0x11, 0]) for i in range(n))
    return b"\xff\xc0" + struct.pack(">H", len(body) + 2) + body
def app(n):
    return b"\xff\xe1" + struct.pack(">H", n + 2) + b"x" * n
def gif(w, h, frames, extensions=0):
    out = b"GIF89a" + struct.pack("<HH", w, h) + b"\xf7\x00\x00" + b"\x10\x20\x30" * 256
    out += b"\x21\xfe\x03abc\x00" * extensions
    for _ in range(frames):
        out += b"\x21\xf9\x04\x04\x05\x00\x00\x00" + b"\x2c" + struct.pack("<HHHH", 0, 0, w, h) + b"\x00"
        out += b"\x08\x04\x2c\x2c\x2c\x2c\x00"
    return out + b"\x3b"
def riff(chunks):
    return b"RIFF" + struct.pack("<I", len(chunks) + 4) + b"WEBP" + chunks
def rchunk(code, data):
    return code + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")
def box(kind, payload):
    return struct.pack(">I", len(payload) + 8) + kind + payload
def tiff_le(entries, big=False):
    if big:
        out = b"II\x2b\x00\x08\x00\x00\x00" + struct.pack("<Q", 16) + struct.pack("<Q", len(entries))
        return out + b"".join(struct.pack("<HHQQ", t, ty, c, v) for t, ty, c, v in entries)
    out = b"II\x2a\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    return out + b"".join(struct.pack("<HHII", t, ty, c, v) for t, ty, c, v in entries) + b"\x00" * 4

put("imageheader", "plain.png", png(3, 2))
put("imageheader", "two-frames.apng", png(4, 4, png_chunk(b"acTL", struct.pack(">II", 2, 0)) + fctl(0, 4, 4) + fctl(1, 2, 2)))
put("imageheader", "progressive.jpg", b"\xff\xd8" + app(16) + sof(640, 480, 3).replace(b"\xff\xc0", b"\xff\xc2") + b"\x00" * 16)
put("imageheader", "cmyk.jpg", b"\xff\xd8" + sof(20, 10, 4) + b"\x00" * 16)
put("imageheader", "animated.gif", gif(300, 200, 3))
put("imageheader", "lossless-1x1.webp", riff(rchunk(b"VP8L", b"\x2f\x00\x00\x00\x00")))
put("imageheader", "animated.webp", riff(rchunk(b"VP8X", b"\x02\x00\x00\x00\x8f\x01\x00\x2b\x01\x00") +
                                         rchunk(b"ANIM", b"\x00" * 6) + rchunk(b"ANMF", b"\x00" * 16) * 3))
ispe = box(b"ispe", b"\x00" * 4 + struct.pack(">II", 1920, 1080))
put("imageheader", "still.avif", box(b"ftyp", b"avif\x00\x00\x00\x00avifmif1miaf") +
                                 box(b"meta", b"\x00" * 4 + box(b"iprp", box(b"ipco", ispe))))
put("imageheader", "top-down.bmp", b"BM" + struct.pack("<IIII", 70, 0, 54, 40) + struct.pack("<iiHH", 16, -9, 1, 24) + b"\x00" * 24)
put("imageheader", "icon.ico", b"\x00\x00\x01\x00\x01\x00" + b"\x00\x00\x00\x00\x01\x00\x20\x00" + b"\x00" * 8)
put("imageheader", "entries.tif", tiff_le([(256, 3, 1, 640), (257, 4, 1, 480), (258, 3, 1, 8), (259, 3, 1, 5)]))
put("imageheader", "long8.tif", tiff_le([(256, 16, 1, 70000), (257, 3, 1, 500)], big=True))
put("imageheader", "be-ifd-beyond.tif", b"MM\x00\x2a\x00\x01\x00\x00" + b"\x00" * 8)
put("imageheader", "icon.svg", '<svg xmlns="http://www.w3.org/2000/svg" fill="none" width="24" height="24"><path d="M0 0"/></svg>')
put("imageheader", "viewbox.svg", "<svg viewBox='0 0 100 50'></svg>")
# Long and deep: segment, chunk, block and box walks at their caps and beyond.
put("imageheader", "jpeg-many-segments.jpg", b"\xff\xd8" + app(60) * 3000 + sof(9, 9, 1) + b"\x00" * 16)
put("imageheader", "png-many-fctl.png", png(2, 2, fctl(0, 2, 2) * 5000))
put("imageheader", "gif-many-blocks.gif", gif(8, 8, 2000, extensions=2000))
put("imageheader", "webp-many-anmf.webp", riff(rchunk(b"VP8X", b"\x02" + b"\x00" * 9) + rchunk(b"ANMF", b"") * 5000))
deep = ispe
for _ in range(DEEP):
    deep = box(b"meta", b"\x00" * 4 + deep)
put("imageheader", "heif-deep-meta.heic", box(b"ftyp", b"heic\x00\x00\x00\x00mif1heic") + deep)
put("imageheader", "heif-many-boxes.heic", box(b"ftyp", b"mif1\x00\x00\x00\x00heic") + box(b"free", b"") * 5000)
put("imageheader", "tiff-many-entries.tif", tiff_le([(300 + i, 3, 1, i) for i in range(1000)] + [(256, 3, 1, 7)]))
put("imageheader", "svg-long-tag.svg", "<svg " + 'data-x="' + "y" * LONG + '" width="5" height="6">')
