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

# The preview window's HTML sanitiser.
put("htmlsanitize", "page.html", "<!doctype html><html><head><title>t</title><style>h1{color:red}</style>"
    "<script>alert(1)</script></head><body><h1 onclick=x()>标题</h1><p>段落 <a href='https://e.example'>链接</a>"
    "<a href='javascript:x()'>坏</a></p><img src=http://t.example/p.gif alt=像素><form><input></form>"
    "<table><tr><td colspan=2>格</td></tr></table></body></html>")
put("htmlsanitize", "long-line.html", "<p>" + "字 &amp; <b>x</b> " * (LONG // 8) + "</p>")
put("htmlsanitize", "deep-nesting.html", "<div>" * DEEP + "底" + "</div>" * DEEP)
put("htmlsanitize", "unclosed.html", "<script>" + "<p>" * 200 + "<!--" + "<a href='" * 200)
put("htmlsanitize", "entities.html", "&" * LONG + "&#x3c;script&#x3e;" + "&#" * 1000)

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

# Media container headers: one small file per container, then long lines, many boxes and deep
# nesting.
def be(v, n): return v.to_bytes(n, "big")
def le(v, n): return v.to_bytes(n, "little")
def mbox(t, p): return be(len(p) + 8, 4) + t + p
def tkhd(w, h, rot=False):
    a, b, c, d = (0, 0x10000, 0xFFFF0000, 0) if rot else (0x10000, 0, 0, 0x10000)
    m = be(a, 4) + be(b, 4) + be(0, 4) + be(c, 4) + be(d, 4) + be(0, 12) + be(0x40000000, 4)
    return mbox(b"tkhd", be(7, 4) + be(0, 20) + be(0, 16) + m + be(w << 16, 4) + be(h << 16, 4))
def mvhd(ts, dur): return mbox(b"mvhd", be(0, 12) + be(ts, 4) + be(dur, 4) + b"\x00" * 80)
mp4_moov = mbox(b"moov", mvhd(1000, 93500) + mbox(b"trak", tkhd(0, 0)) + mbox(b"trak", tkhd(1920, 1080, True)))
put("mediaheader", "faststart.mp4", mbox(b"ftyp", b"isom\x00\x00\x02\x00isomiso2avc1mp41") + mp4_moov + mbox(b"mdat", b"\x00" * 64))
put("mediaheader", "moov-last.mov", mbox(b"ftyp", b"qt  \x00\x00\x00\x00qt  ") + be(1, 4) + b"mdat" + be(16 + 64, 8) + b"\x00" * 64 + mp4_moov)
avih = le(40000, 4) + le(125000, 4) + le(0, 8) + le(250, 4) + le(0, 4) + le(2, 4) + le(0, 4) + le(320, 4) + le(240, 4) + b"\x00" * 16
hdrl = b"LIST" + le(len(avih) + 12, 4) + b"hdrl" + b"avih" + le(len(avih), 4) + avih
put("mediaheader", "clip.avi", b"RIFF" + le(len(hdrl) + 4, 4) + b"AVI " + hdrl)
def ebml_id(i): return be(i, 4 if i > 0xFFFFFF else 3 if i > 0xFFFF else 2 if i > 0xFF else 1)
def el(i, p): return ebml_id(i) + bytes([0x80 | len(p)]) + p if len(p) < 127 else ebml_id(i) + b"\x01" + be(len(p), 7) + p
def unknown(i, p): return ebml_id(i) + b"\x01\xff\xff\xff\xff\xff\xff\xff" + p
entry = lambda t, c, w=0, h=0: el(0xAE, el(0x83, be(t, 1)) + el(0x86, c) + (el(0xE0, el(0xB0, be(w, 2)) + el(0xBA, be(h, 2))) if w else b""))
tracks = el(0x1654AE6B, entry(2, b"A_OPUS") + entry(1, b"V_VP9", 640, 360))
info = el(0x1549A966, el(0x2AD7B1, be(1000000, 3)) + el(0x4489, struct.pack(">d", 5000.0)))
put("mediaheader", "clip.webm", el(0x1A45DFA3, el(0x4282, b"webm")) + el(0x18538067, info + tracks))
put("mediaheader", "live.webm", el(0x1A45DFA3, el(0x4282, b"webm")) + unknown(0x18538067, tracks + unknown(0x1F43B675, b"\xa3\x81\x00")))
put("mediaheader", "film.mkv", el(0x1A45DFA3, el(0x4282, b"matroska")) + el(0x18538067, info + el(0x1654AE6B, entry(1, b"V_MPEG4/ISO/AVC", 1920, 1080) + entry(2, b"A_AAC"))))
put("mediaheader", "master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=900000,BANDWIDTH=1280000\nhi.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=640000\nmid.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=320000\nlo.m3u8\n")
put("mediaheader", "media.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n" + "#EXTINF:9.97,\nseg.ts\n" * 20 + "#EXT-X-ENDLIST\n")
put("mediaheader", "manifest.mpd", '<?xml version="1.0"?><MPD mediaPresentationDuration="PT1H2M3.5S"><Period><AdaptationSet>'
                                   '<SegmentTemplate media="$Number$.m4s"><SegmentTimeline><S t="0" d="4" r="2"/><S d="2"/>'
                                   '</SegmentTimeline></SegmentTemplate><Representation id="1"/><Representation id="2"/>'
                                   '</AdaptationSet></Period></MPD>')
put("mediaheader", "entities.mpd", '<?xml version="1.0"?><!DOCTYPE MPD [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                                   '<MPD mediaPresentationDuration="&b;"><Representation/></MPD>')
put("mediaheader", "m3u8-long-line.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:" + "AVERAGE-BANDWIDTH=1," * (LONG // 20) + "BANDWIDTH=5\n")
put("mediaheader", "mpd-long-attribute.mpd", '<MPD mediaPresentationDuration="PT' + "1" * LONG + 'S">')
put("mediaheader", "mpd-many-s.mpd", "<MPD><SegmentTimeline>" + '<S d="1" r="3"/>' * 2000 + "</SegmentTimeline></MPD>")
put("mediaheader", "mp4-many-boxes.mp4", mbox(b"ftyp", b"isom\x00\x00\x00\x00") + mbox(b"free", b"") * 5000 + mp4_moov)
deep_box = tkhd(16, 16)
for _ in range(DEEP):
    deep_box = mbox(b"trak", deep_box)
put("mediaheader", "mp4-deep-trak.mp4", mbox(b"ftyp", b"isom\x00\x00\x00\x00") + mbox(b"moov", deep_box))
deep_el = entry(1, b"V_AV1", 64, 64)
for _ in range(DEEP):
    deep_el = el(0x1654AE6B, deep_el)
put("mediaheader", "ebml-deep.mkv", el(0x1A45DFA3, el(0x4282, b"matroska")) + el(0x18538067, deep_el))
put("mediaheader", "ebml-many.webm", el(0x1A45DFA3, el(0x4282, b"webm")) + el(0x18538067, el(0xEC, b"") * 3000 + tracks))
# The local file tool's path text: long paths, deep ".." chains, long runs of escapes.
put("localpaths", "long-line.txt", "/" + "a/" * LONG + "x.txt")
put("localpaths", "deep.txt", "/".join([".."] * DEEP))
put("localpaths", "escapes.txt", "file://" + "%E6%96%87" * LONG)
# Document text: "<kind>\n" then a whole document, or one XML part the target packs itself.
import io, zipfile

def ooxml(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return out.getvalue()

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
doc_xml = (f'<?xml version="1.0" encoding="UTF-8"?><w:document {W}><w:body>'
           '<w:p><w:r><w:t>标题 &amp; 正文</w:t><w:tab/><w:t>x</w:t><w:br/></w:r></w:p>'
           '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>'
           '</w:body></w:document>')
slide = f'<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" {A}><a:p><a:r><a:t>幻灯片 &lt;1&gt;</a:t></a:r></a:p></p:sld>'
sheet = (f'<worksheet {S}><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3.5</v></c>'
         '<c r="C1" t="b"><v>1</v></c></row><row r="3"><c r="A3" t="inlineStr"><is><t>a,"b"</t></is></c></row></sheetData></worksheet>')
strings = f'<sst {S}><si><t>城市</t></si><si><r><t>富</t></r><r><t>文本</t></r><rPh><t>ふ</t></rPh></si></sst>'
workbook = f'<workbook {S} {R}><sheets><sheet name="表一" sheetId="1" r:id="rId1"/></sheets></workbook>'
wb_rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           f'<Relationship Id="rId1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/>'
           f'<Relationship Id="rId2" Type="{REL}sharedStrings" Target="sharedStrings.xml"/></Relationships>')
put("documenttext", "small.docx", b"docx\n" + ooxml([("word/document.xml", doc_xml)]))
put("documenttext", "small.pptx", b"pptx\n" + ooxml([("ppt/slides/slide2.xml", slide), ("ppt/slides/slide10.xml", slide)]))
put("documenttext", "small.xlsx", b"xlsx\n" + ooxml([("xl/workbook.xml", workbook), ("xl/_rels/workbook.xml.rels", wb_rels),
                                                      ("xl/worksheets/sheet1.xml", sheet), ("xl/sharedStrings.xml", strings)]))
put("documenttext", "document.xml", "docx-xml\n" + doc_xml)
put("documenttext", "slide.xml", "pptx-xml\n" + slide)
put("documenttext", "sheet.xml", "xlsx-sheet-xml\n" + sheet)
put("documenttext", "strings.xml", "xlsx-strings-xml\n" + strings)
put("documenttext", "entities.xml", "docx-xml\n" + '<!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
    + f'<w:document {W}><w:body><w:p><w:r><w:t>&b;&b;</w:t></w:r></w:p></w:body></w:document>')
put("documenttext", "deep.xml", "docx-xml\n" + f'<w:document {W}><w:body>' + "<w:tbl><w:tr><w:tc>" * (DEEP // 3)
    + "<w:p><w:r><w:t>x</w:t></w:r></w:p>" + "</w:tc></w:tr></w:tbl>" * (DEEP // 3) + "</w:body></w:document>")
put("documenttext", "long-line.xml", "docx-xml\n" + f'<w:document {W}><w:body><w:p><w:r><w:t>' + "长" * LONG
    + "</w:t></w:r></w:p></w:body></w:document>")
put("documenttext", "wide-row.xml", "xlsx-sheet-xml\n" + f'<worksheet {S}><sheetData><row r="1">'
    + "".join(f'<c r="{chr(65 + i % 26)}{i}"><v>{i}</v></c>' for i in range(2000)) + '<c r="XFD1"><v>9</v></c></row></sheetData></worksheet>')
put("documenttext", "small.pdf", b"pdf\n" + b"""%PDF-1.4
1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj
2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj
3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 144]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj
4 0 obj<</Length 44>>stream
BT /F1 18 Tf 20 100 Td (Hello PDF text) Tj ET
endstream endobj
5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj
trailer<</Root 1 0 R>>
%%EOF
""")

# Archives (the 7z seeds are small files made by 7-Zip, kept beside these).
import gzip, io, tarfile, zipfile

def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()

def tar_bytes(entries, mode="w", fmt=tarfile.GNU_FORMAT):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode=mode, format=fmt) as t:
        for name, data in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1700000000
            t.addfile(info, io.BytesIO(data))
    return buf.getvalue()

sample = [("docs/report.txt", b"quarterly report\n" * 20), ("images/a.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 40),
          (".DS_Store", b"x"), ("__MACOSX/docs/._report.txt", b"x"), ("readme.md", "# 说明\n".encode())]
put("archive", "small.zip", zip_bytes(sample))
put("archive", "stored.zip", zip_bytes(sample, zipfile.ZIP_STORED))
put("archive", "gnu.tar", tar_bytes([("./" + n, d) for n, d in sample]))
put("archive", "small.tar.gz", gzip.compress(tar_bytes(sample), mtime=0))
put("archive", "small.tar.xz", tar_bytes(sample, "w:xz", tarfile.PAX_FORMAT))
put("archive", "lone.gz", gzip.compress(b"just one member\n" * 10, mtime=0))
put("archive", "traversal.zip", zip_bytes([("../../x.txt", b"x"), ("/etc/passwd", b"x"), ("C:\\w\\e.ini", b"x")]))
put("archive", "deep-path.zip", zip_bytes([("a/" * DEEP + "leaf.txt", b"deep")]))
put("archive", "long-name.zip", zip_bytes([("n" * LONG + ".txt", b"long")]))
put("archive", "long-name.tar", tar_bytes([("n" * LONG + ".txt", b"long")], fmt=tarfile.PAX_FORMAT))
put("archive", "password.zip", b"password:letmein\n" + zip_bytes(sample))
# seeds/documenttext/small.xls ("xls\n" + a two-sheet BIFF8 workbook) is written by the tests'
# fixture writer (tests/formats/OfficeFixtures.cpp, fixtures::xls), not here.
