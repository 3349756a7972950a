// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Vantrel

// A contact in the card presentation: picture, alias and ID, and the contact's buttons.
// A tap anywhere but on the edit and delete buttons connects.
Item {
    id: card

    required property int index
    required property string cardAlias
    required property string cidText
    required property string avatarUrl
    required property string alias
    property bool selected: false
    property bool canEdit: false
    property bool canRemove: false
    property var editAction
    property var deleteAction
    property var connectAction

    width: ListView.view ? ListView.view.width : 300
    height: 82

    Rectangle {
        id: surface
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 12
        color: BriskTheme.secondaryBackground
        border.width: card.selected ? 2 : 1
        border.color: card.selected ? BriskTheme.primary : BriskTheme.accent4

        TapHandler { onTapped: connectButton.trigger() }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12

            ContactAvatar {
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                source: card.avatarUrl
                alias: card.alias
                surroundColor: surface.color
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "cardAlias"
                    Layout.fillWidth: true
                    text: card.cardAlias
                    font: BriskTheme.titleMedium.font
                    color: BriskTheme.primaryText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: card.cidText
                    font: BriskTheme.bodyMedium.font
                    color: BriskTheme.secondaryText
                    maximumLineCount: 1
                }
            }
            BriskIconButton {
                objectName: "editContactButton"
                visible: card.canEdit
                buttonSize: 36
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                iconSize: 20
                iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/edit.svg"
                iconColor: BriskTheme.secondaryText
                callback: card.editAction
            }
            BriskIconButton {
                objectName: "deleteContactButton"
                visible: card.canRemove
                buttonSize: 36
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                iconSize: 20
                iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/delete.svg"
                iconColor: BriskTheme.secondaryText
                callback: card.deleteAction
            }
            ContactConnectButton {
                id: connectButton
                objectName: "connectButton"
                callback: card.connectAction
            }
        }
    }
}
