// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantrel

// One row of the navigation panel: an optional icon, a name on one line that shrinks to fit, the
// optional edit and delete buttons and the arrow button. A tap on the row does what the arrow does.
Rectangle {
    id: entry

    property alias text: label.text
    property url iconSource
    property real indent: 0
    property bool showArrow: true
    property var editAction
    property var deleteAction
    property var textStyle: BriskTheme.bodyLarge
    property bool strong: false

    signal activated()

    Layout.fillWidth: true
    implicitHeight: 44
    radius: 8
    color: hover.hovered ? Qt.rgba(BriskTheme.primaryText.r, BriskTheme.primaryText.g, BriskTheme.primaryText.b, 0.06)
                         : "transparent"

    HoverHandler { id: hover }
    TapHandler { onTapped: entry.activated() }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12 + entry.indent
        anchors.rightMargin: 4
        spacing: 10

        IconImage {
            visible: entry.iconSource.toString() !== ""
            source: entry.iconSource
            sourceSize: Qt.size(22, 22)
            color: BriskTheme.secondaryText
        }
        Text {
            id: label
            objectName: "entryLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            font.family: entry.textStyle.fontFamily
            font.pixelSize: entry.textStyle.fontSize
            font.weight: entry.strong ? Font.DemiBold : entry.textStyle.fontWeight
            color: BriskTheme.primaryText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
        }
        BriskIconButton {
            objectName: "editButton"
            visible: !!entry.editAction
            buttonSize: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            iconSize: 18
            iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/edit.svg"
            iconColor: BriskTheme.secondaryText
            callback: entry.editAction
            ToolTip.visible: hovered
            ToolTip.text: Localization.current.getText("contactList.edit")
        }
        BriskIconButton {
            objectName: "deleteButton"
            visible: !!entry.deleteAction
            buttonSize: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            iconSize: 18
            iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/delete.svg"
            iconColor: BriskTheme.secondaryText
            callback: entry.deleteAction
            ToolTip.visible: hovered
            ToolTip.text: Localization.current.getText("contactList.delete")
        }
        BriskIconButton {
            objectName: "arrowButton"
            // Rows without an arrow keep its place, so that all buttons line up.
            opacity: entry.showArrow ? 1 : 0
            enabled: entry.showArrow
            buttonSize: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            iconSize: 20
            iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/chevron_right.svg"
            iconColor: BriskTheme.secondaryText
            callback: () => entry.activated()
        }
    }
}
