import QtQuick

// A small busy indicator: a rotating arc.
Item {
    id: root
    property color color: Theme.accent
    property int size: 16
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = Math.max(2, root.size / 8)
            ctx.strokeStyle = root.color
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - ctx.lineWidth, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 800; loops: Animation.Infinite
            running: root.visible
        }
    }
    onColorChanged: arc.requestPaint()
}
