// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantrel

// The sort-and-view panel: an elevated card with the four sort buttons and the three view
// buttons, each drawn in the colour pair the page keeps for it.
Rectangle {
    id: root

    required property ContactListPageModel model
    readonly property string iconPath: "qrc:/qt/qml/Vantrel/assets/images/icons/"

    implicitWidth: 300
    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: BriskTheme.secondaryBackground
    border.width: 1
    border.color: BriskTheme.accent4

    // The shadow of the elevated card.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.leftMargin: 2
        anchors.rightMargin: -2
        anchors.bottomMargin: -6
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, BriskTheme.dark ? 0.45 : 0.12)
    }

    component PairButton: AbstractButton {
        id: button

        property string pair
        property url iconSource
        readonly property var colors: root.model.buttonColors[pair]
        // Until the page has marked the buttons their pair is transparent; the label stays readable.
        readonly property color labelColor: colors.text.a > 0 ? colors.text : BriskTheme.primaryText

        Layout.fillWidth: true
        implicitHeight: 36
        hoverEnabled: true
        padding: 0

        contentItem: RowLayout {
            spacing: 4
            Item { Layout.fillWidth: true }
            IconImage {
                source: button.iconSource
                sourceSize: Qt.size(18, 18)
                color: button.labelColor
            }
            Text {
                text: button.text
                font: BriskTheme.labelLarge.font
                color: button.labelColor
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            radius: 8
            color: button.colors.fill
            border.width: 1
            border.color: BriskTheme.accent4
            opacity: button.pressed ? 0.8 : 1
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Text {
            text: Localization.current.getText("contactList.sortBy")
            font: BriskTheme.labelMedium.font
            color: BriskTheme.secondaryText
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 8

            PairButton {
                objectName: "sortNameAsc"
                pair: "nameAsc"
                text: Localization.current.getText("contactList.sortName")
                iconSource: root.iconPath + "arrow_upward.svg"
                onClicked: root.model.chooseSort(ContactListPageModel.ByAlias, SortOrder.ASC)
            }
            PairButton {
                objectName: "sortNameDesc"
                pair: "nameDesc"
                text: Localization.current.getText("contactList.sortName")
                iconSource: root.iconPath + "arrow_downward.svg"
                onClicked: root.model.chooseSort(ContactListPageModel.ByAlias, SortOrder.DESC)
            }
            PairButton {
                objectName: "sortCidAsc"
                pair: "cidAsc"
                text: Localization.current.getText("contactList.sortId")
                iconSource: root.iconPath + "arrow_upward.svg"
                onClicked: root.model.chooseSort(ContactListPageModel.ByCid, SortOrder.ASC)
            }
            PairButton {
                objectName: "sortCidDesc"
                pair: "cidDesc"
                text: Localization.current.getText("contactList.sortId")
                iconSource: root.iconPath + "arrow_downward.svg"
                onClicked: root.model.chooseSort(ContactListPageModel.ByCid, SortOrder.DESC)
            }
        }
        Text {
            Layout.topMargin: 4
            text: Localization.current.getText("contactList.view")
            font: BriskTheme.labelMedium.font
            color: BriskTheme.secondaryText
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PairButton {
                objectName: "viewCards"
                pair: "card"
                text: Localization.current.getText("contactList.viewCards")
                iconSource: root.iconPath + "badge.svg"
                onClicked: root.model.chooseView(ContactListPageModel.Card)
            }
            PairButton {
                objectName: "viewList"
                pair: "list"
                text: Localization.current.getText("contactList.viewList")
                iconSource: root.iconPath + "view_list.svg"
                onClicked: root.model.chooseView(ContactListPageModel.List)
            }
            PairButton {
                objectName: "viewThumbnails"
                pair: "grid"
                text: Localization.current.getText("contactList.viewThumbnails")
                iconSource: root.iconPath + "grid_view.svg"
                onClicked: root.model.chooseView(ContactListPageModel.Thumbnails)
            }
        }
    }
}
