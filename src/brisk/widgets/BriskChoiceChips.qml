// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Vantrel

// Selectable chips, wrapped into rows; the selection is the list of chosen labels in the order
// they were picked, held by `controller`.
Flow {
    id: control

    /// The option labels, in order.
    property var options: []
    property alias controller: chipsState.controller
    property alias alreadyInitialized: chipsState.alreadyInitialized
    readonly property alias selectedValues: chipsState.selectedValues
    property color selectedColor: BriskTheme.primary
    property var selectedTextStyle: BriskTheme.bodyMedium.override("Manrope", { color: "white" })
    property color unselectedColor: BriskTheme.secondaryBackground
    property var unselectedTextStyle: BriskTheme.bodyMedium.override("Manrope", { color: BriskTheme.secondaryText })
    property real chipRadius: 8

    /// The change callback: the new list of selected labels.
    signal changed(var values)

    spacing: 10

    BriskChoiceChipsState {
        id: chipsState
        onChanged: values => control.changed(values)
    }

    Connections {
        id: firstFrame
        target: control.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false;
            chipsState.firstFrameDrawn();
        }
    }

    Repeater {
        model: control.options

        delegate: AbstractButton {
            id: chip

            required property string modelData
            readonly property bool selected: chipsState.selectedValues.indexOf(modelData) >= 0

            objectName: "chip_" + modelData
            padding: 0
            leftPadding: 12
            rightPadding: 12
            implicitHeight: 32
            implicitWidth: chipLabel.implicitWidth + leftPadding + rightPadding
            checkable: false
            onClicked: chipsState.toggle(modelData, !selected)

            contentItem: Text {
                id: chipLabel
                text: chip.modelData
                font: (chip.selected ? control.selectedTextStyle : control.unselectedTextStyle).font
                color: (chip.selected ? control.selectedTextStyle : control.unselectedTextStyle).color
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                radius: control.chipRadius
                color: chip.selected ? control.selectedColor : control.unselectedColor
            }
        }
    }
}
