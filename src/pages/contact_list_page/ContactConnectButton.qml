// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Vantrel

// The connect button: a small circle in the brand colour with a right-pointing arrow. Presses
// (and trigger() for a tap elsewhere on the contact) are ignored while a connection is being made.
AbstractButton {
    id: control

    /// The page action: a function returning its BriskTask.
    property var callback

    function trigger() { runner.run(control.callback); }

    implicitWidth: 32
    implicitHeight: 32
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    onClicked: trigger()

    BriskActionRunner { id: runner }

    ToolTip.visible: hovered
    ToolTip.text: Localization.current.getText("contactList.connect")

    contentItem: IconImage {
        source: "qrc:/qt/qml/Vantrel/assets/images/icons/arrow_forward.svg"
        sourceSize: Qt.size(18, 18)
        color: "white"
        fillMode: Image.Pad
    }
    background: Rectangle {
        radius: width / 2
        color: control.pressed ? Qt.darker("#FB4137", 1.15) : control.hovered ? Qt.lighter("#FB4137", 1.08) : "#FB4137"
    }
}
