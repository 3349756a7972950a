// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Vantrel

// A contact in the list presentation: a row 45 units high whose colour alternates with its
// position among all listed contacts (hidden ones by the search included).
Rectangle {
    id: row

    required property int index
    required property int position
    required property string cardAlias
    property bool selected: false
    property bool canEdit: false
    property bool canRemove: false
    property var editAction
    property var deleteAction
    property var connectAction

    width: ListView.view ? ListView.view.width : 300
    height: 45
    color: position % 2 === 1 ? BriskTheme.primaryBackground : BriskTheme.secondaryBackground
    border.width: selected ? 2 : 0
    border.color: BriskTheme.primary

    TapHandler { onTapped: connectButton.trigger() }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        Text {
            objectName: "rowAlias"
            Layout.fillWidth: true
            text: row.cardAlias
            font: BriskTheme.bodyLarge.font
            color: BriskTheme.primaryText
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        BriskIconButton {
            objectName: "editContactButton"
            visible: row.canEdit
            buttonSize: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            iconSize: 18
            iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/edit.svg"
            iconColor: BriskTheme.secondaryText
            callback: row.editAction
        }
        BriskIconButton {
            objectName: "deleteContactButton"
            visible: row.canRemove
            buttonSize: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            iconSize: 18
            iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/delete.svg"
            iconColor: BriskTheme.secondaryText
            callback: row.deleteAction
        }
        ContactConnectButton {
            id: connectButton
            objectName: "connectButton"
            implicitWidth: 28
            implicitHeight: 28
            callback: row.connectAction
        }
    }
}
