pragma Singleton
import QtQuick
import Lumova.Settings

// Colours, sizes and type of every view, for the light and the dark theme. Text sizes go through
// fs() so that the user's font size applies everywhere.
QtObject {
    readonly property bool dark: ThemeStore.dark
    readonly property real fontScale: ThemeStore.fontScale

    readonly property color bg: dark ? "#111318" : "#f4f5f8"
    readonly property color surface: dark ? "#181b22" : "#ffffff"
    readonly property color surfaceAlt: dark ? "#1f232c" : "#f0f2f6"
    readonly property color surfaceHover: dark ? "#252a34" : "#e9ecf2"
    readonly property color inputBg: dark ? "#14171d" : "#ffffff"
    readonly property color border: dark ? "#2a2f3a" : "#e1e4ea"
    readonly property color borderStrong: dark ? "#3a4150" : "#c9ced8"
    readonly property color text: dark ? "#e9ebf1" : "#1a1e27"
    readonly property color textSecondary: dark ? "#a6adbb" : "#565e6d"
    readonly property color textMuted: dark ? "#727a8a" : "#8a91a0"
    readonly property color accent: dark ? "#7381ff" : "#4f5cf0"
    readonly property color accentHover: dark ? "#8994ff" : "#3f4be0"
    readonly property color accentPressed: dark ? "#5f6df0" : "#3440c8"
    readonly property color accentSoft: dark ? Qt.rgba(0.45, 0.5, 1, 0.16) : Qt.rgba(0.31, 0.36, 0.94, 0.09)
    readonly property color accentText: "#ffffff"
    readonly property color danger: dark ? "#f2555a" : "#dc3e42"
    readonly property color dangerSoft: dark ? Qt.rgba(0.95, 0.33, 0.35, 0.14) : Qt.rgba(0.86, 0.24, 0.26, 0.08)
    readonly property color success: dark ? "#3fb67b" : "#2b9a62"
    readonly property color warning: dark ? "#f0b429" : "#c98a00"
    readonly property color overlay: dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0.07, 0.09, 0.13, 0.4)
    readonly property color shadow: dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0.1, 0.12, 0.2, 0.12)
    readonly property color brandStart: dark ? "#2a2f7a" : "#4f5cf0"
    readonly property color brandEnd: dark ? "#151833" : "#7b5cf5"

    readonly property string fontFamily: "Noto Sans CJK SC"
    readonly property int radiusSmall: 6
    readonly property int radius: 10
    readonly property int radiusLarge: 16
    readonly property int controlHeight: 40

    function fs(px) { return Math.round(px * fontScale) }
}
