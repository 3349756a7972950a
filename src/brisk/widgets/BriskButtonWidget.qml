// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Vantrel

// A text button that runs an asynchronous action: while it runs the label gives way to a 23×23
// busy indicator (the button keeps its width) and further presses are ignored.
Button {
    id: control

    /// The action: a function returning the page model's BriskTask (or nothing).
    property var callback
    property var textStyle: BriskTheme.titleSmall.override("Manrope", { color: "white" })
    readonly property color labelColor: textStyle.color.a > 0 ? textStyle.color : "white"
    property color fillColor: BriskTheme.primary
    property real elevation: 0
    property real fixedWidth: -1
    property real fixedHeight: -1
    property real borderRadius: 8
    property color borderColor: "transparent"
    property real borderWidth: 0
    property url iconSource
    property real iconSize: 20
    property real iconPadding: 0
    readonly property alias loading: runner.loading

    implicitWidth: fixedWidth >= 0 ? fixedWidth : Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: fixedHeight >= 0 ? fixedHeight : Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8

    BriskActionRunner { id: runner }

    onClicked: runner.run(control.callback)
    Keys.onReturnPressed: runner.run(control.callback)
    Keys.onEnterPressed: runner.run(control.callback)

    contentItem: Item {
        implicitWidth: icon.width + label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 23)

        Item {
            anchors.centerIn: parent
            width: Math.min(parent.width, icon.width + label.implicitWidth)
            height: parent.height
            opacity: control.loading ? 0 : 1

            IconImage {
                id: icon
                visible: control.iconSource.toString() !== ""
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? control.iconSize + 2 * control.iconPadding : 0
                height: control.iconSize
                source: control.iconSource
                sourceSize: Qt.size(control.iconSize, control.iconSize)
                color: control.labelColor
                fillMode: Image.Pad
            }
            Text {
                id: label
                objectName: "label"
                anchors.left: icon.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: control.text
                font: control.textStyle.font
                color: control.labelColor
                elide: Text.ElideRight
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
            }
        }

        BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            width: 23
            height: 23
            padding: 0
            running: control.loading
            visible: control.loading
            Material.accent: control.labelColor
        }
    }

    background: Item {
        implicitHeight: 40

        Rectangle {
            visible: control.elevation > 0
            anchors.fill: parent
            anchors.topMargin: control.elevation
            anchors.bottomMargin: -control.elevation
            radius: control.borderRadius
            color: "#33000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: control.borderRadius
            color: control.fillColor
            border.color: control.borderColor
            border.width: control.borderWidth
        }
    }
}
