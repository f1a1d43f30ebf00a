import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui

// An on/off switch, 40 × 22 with an 18 px knob. `switchRequested(on)` asks for the new state; the switch
// shows `isOn` as its owner keeps it.
AbstractButton {
    id: control
    property bool isOn: false
    signal switchRequested(bool on)

    implicitWidth: 40
    implicitHeight: 22
    hoverEnabled: true
    onClicked: switchRequested(!isOn)

    background: Rectangle {
        radius: 11
        color: control.isOn ? Theme.accent : Theme.borderStrong
        opacity: control.enabled ? 1 : 0.45
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: control.isOn ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
