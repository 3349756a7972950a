// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Vantrel

// A square icon button with the busy protocol of BriskButtonWidget but no visible busy state:
// the icon stays and presses while the action runs are ignored.
AbstractButton {
    id: control

    property var callback
    property url iconSource
    property real iconSize: 24
    property color iconColor: BriskTheme.primaryText
    property real borderRadius: 8
    property real buttonSize: 40
    property color fillColor: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    readonly property alias loading: runner.loading

    width: buttonSize
    height: buttonSize
    padding: 0
    hoverEnabled: true

    BriskActionRunner { id: runner }

    onClicked: runner.run(control.callback)
    Keys.onReturnPressed: runner.run(control.callback)

    contentItem: IconImage {
        source: control.iconSource
        sourceSize: Qt.size(control.iconSize, control.iconSize)
        color: control.iconColor
        fillMode: Image.Pad
    }

    background: Rectangle {
        radius: control.borderRadius
        color: control.fillColor
        border.color: control.borderColor
        border.width: control.borderWidth

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.iconColor
            opacity: control.pressed ? 0.16 : control.hovered || control.visualFocus ? 0.08 : 0
        }
    }
}
