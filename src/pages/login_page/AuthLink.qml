// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Vantrel

// "Don't have an account? Sign Up here": a lead text followed by a link that runs `activated`.
Row {
    id: root

    property string lead
    property string link
    signal activated()

    Text {
        text: root.lead
        font: BriskTheme.bodyMedium.font
        color: BriskTheme.primaryText
        anchors.verticalCenter: parent.verticalCenter
    }
    AbstractButton {
        id: button
        objectName: "link"
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        onClicked: root.activated()
        Keys.onReturnPressed: root.activated()
        contentItem: Text {
            readonly property var style: BriskTheme.bodyMedium.override("Manrope", { color: BriskTheme.primary, fontWeight: 600 })
            text: root.link
            font.family: style.fontFamily
            font.pixelSize: style.fontSize
            font.weight: style.fontWeight
            font.underline: button.hovered || button.visualFocus
            color: style.color
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
