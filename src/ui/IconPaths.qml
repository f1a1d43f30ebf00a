pragma Singleton
import QtQuick

// Line icons on a 24 × 24 grid as SVG path data, drawn by Icon in the colour of where they sit.
QtObject {
    readonly property var paths: ({
        "sidebar": "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M9.5 4v16",
        "plus": "M12 5v14 M5 12h14",
        "compose": "M12 20h8 M16.5 3.8a2.1 2.1 0 0 1 3 3L7.5 18.8 3.5 20l1.2-4z",
        "pin": "M9 3.5h6 M10 3.5v6l-3.5 4h11L14 9.5v-6 M12 13.5V21",
        "layers": "M12 3 2.5 8 12 13l9.5-5z M2.5 12.5 12 17.5l9.5-5 M2.5 16.5 12 21.5l9.5-5",
        "sparkle": "M12 3l1.9 5.1L19 10l-5.1 1.9L12 17l-1.9-5.1L5 10l5.1-1.9z M19 16l.7 1.8 1.8.7-1.8.7-.7 1.8-.7-1.8-1.8-.7 1.8-.7z",
        "plug": "M9 3v4 M15 3v4 M6.5 7h11v3.5a5.5 5.5 0 0 1-11 0z M12 16v5",
        "bell": "M6 9a6 6 0 0 1 12 0c0 6.5 2.5 8 2.5 8h-17S6 15.5 6 9 M10 20.5a2.2 2.2 0 0 0 4 0",
        "book": "M4.5 19.5V5.5a2 2 0 0 1 2-2h13v14h-13a2 2 0 0 0-2 2 2 2 0 0 0 2 2h13v-4",
        "works": "M4 4h7v7H4z M13 4h7v7h-7z M4 13h7v7H4z M13 13h7v7h-7z",
        "gear": "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z M12 2.5v3 M12 18.5v3 M5.3 5.3l2.1 2.1 M16.6 16.6l2.1 2.1 M2.5 12h3 M18.5 12h3 M5.3 18.7l2.1-2.1 M16.6 7.4l2.1-2.1",
        "logout": "M9 20.5H5.5a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2H9 M15.5 16.5 20 12l-4.5-4.5 M20 12H9",
        "check": "M5 12.5l4.5 4.5L19 7.5",
        "close": "M6.5 6.5l11 11 M17.5 6.5l-11 11",
        "edit": "M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16z M13.5 6.5l4 4",
        "trash": "M4 7h16 M9.5 7V4.5h5V7 M6 7l1 13h10l1-13 M10 11v5 M14 11v5",
        "chat": "M21 12a8 8 0 0 1-11.6 7.1L4 20.5l1.4-4.9A8 8 0 1 1 21 12z",
        "chart": "M6.5 3.5h11a3 3 0 0 1 3 3v11a3 3 0 0 1-3 3h-11a3 3 0 0 1-3-3v-11a3 3 0 0 1 3-3z M8 16v-4 M12 16V8 M16 16v-6",
        "media": "M6 5h12a3 3 0 0 1 3 3v8a3 3 0 0 1-3 3H6a3 3 0 0 1-3-3V8a3 3 0 0 1 3-3z M10 9.5v5l4.5-2.5z",
        "chevron": "M9 6l6 6-6 6"
    })
}
