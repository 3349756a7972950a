// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Vantrel

// A drop-down over `options` (labels by position) with a searchable menu; the chosen option is
// held by `controller`, and every change of it, from the user or the page, calls `changed`.
AbstractButton {
    id: control

    property alias controller: dropDownModel.controller
    property alias options: dropDownModel.options
    property alias optionLabels: dropDownModel.optionLabels
    readonly property alias currentValue: dropDownModel.currentValue
    property string hintText
    property string searchHintText
    property bool searchable: true
    property color fillColor: BriskTheme.secondaryBackground
    property color borderColor: BriskTheme.secondaryBackground
    property real borderWidth: 2
    property real borderRadius: 8
    property var labelStyle: BriskTheme.bodyMedium
    property var hintStyle: BriskTheme.labelMedium
    property var searchTextStyle: BriskTheme.bodyMedium
    property var searchHintStyle: BriskTheme.labelMedium
    property url trailingIcon: "qrc:/qt/qml/Vantrel/assets/images/icons/arrow_drop_down.svg"
    property real menuElevation: 2
    readonly property alias menuOpen: menu.visible

    /// The change callback: the controller's new value.
    signal changed(var value)

    implicitWidth: 370
    implicitHeight: 50
    leftPadding: 12
    rightPadding: 8
    focusPolicy: Qt.StrongFocus

    BriskDropDownModel {
        id: dropDownModel
        onChanged: value => control.changed(value)
    }

    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onSpacePressed: menu.open()

    contentItem: Item {
        Text {
            anchors.left: parent.left
            anchors.right: arrow.left
            anchors.verticalCenter: parent.verticalCenter
            text: dropDownModel.hasCurrentValue ? dropDownModel.currentLabel : control.hintText
            font: (dropDownModel.hasCurrentValue ? control.labelStyle : control.hintStyle).font
            color: (dropDownModel.hasCurrentValue ? control.labelStyle : control.hintStyle).color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        IconImage {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            source: control.trailingIcon
            sourceSize: Qt.size(24, 24)
            color: BriskTheme.secondaryText
        }
    }

    background: Rectangle {
        radius: control.borderRadius
        color: control.fillColor
        border.color: control.visualFocus ? BriskTheme.primary : control.borderColor
        border.width: control.borderWidth
    }

    Popup {
        id: menu

        y: control.height + 2
        width: control.width
        padding: 0
        modal: false
        focus: true
        Material.elevation: control.menuElevation
        onClosed: dropDownModel.searchText = ""
        onOpened: if (control.searchable) search.forceActiveFocus()

        contentItem: Column {
            TextField {
                id: search
                objectName: "dropDownSearch"
                visible: control.searchable
                width: parent.width
                height: visible ? 50 : 0
                leftPadding: 12
                text: dropDownModel.searchText
                onTextEdited: dropDownModel.searchText = text
                placeholderText: control.searchHintText
                placeholderTextColor: control.searchHintStyle.color
                font: control.searchTextStyle.font
                color: control.searchTextStyle.color
                background: Rectangle { color: "transparent" }
                Keys.onDownPressed: list.forceActiveFocus()
            }
            ListView {
                id: list
                objectName: "dropDownItems"
                width: parent.width
                height: Math.min(contentHeight, 48 * 6)
                clip: true
                model: dropDownModel
                keyNavigationEnabled: true
                delegate: ItemDelegate {
                    required property int index
                    required property string label
                    width: ListView.view.width
                    height: 48
                    leftPadding: 12
                    rightPadding: 12
                    text: label
                    font: control.labelStyle.font
                    onClicked: {
                        dropDownModel.choose(index);
                        menu.close();
                    }
                }
                ScrollIndicator.vertical: ScrollIndicator {}
            }
        }
    }
}
