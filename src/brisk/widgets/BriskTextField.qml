// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Vantrel

// A form field: an outlined text field with its label, an optional eye toggle for passwords, and
// the validator's message under it.
Column {
    id: root

    property alias text: field.text
    property string label
    property string errorText
    property bool password: false
    property bool passwordVisible: false
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field

    /// Enter was pressed in the field.
    signal accepted()
    /// The user changed the text.
    signal edited(string text)
    /// The eye icon was pressed.
    signal togglePasswordVisible()

    spacing: 4

    TextField {
        id: field

        width: root.width
        height: 56
        leftPadding: 20
        rightPadding: root.password ? 52 : 20
        topPadding: 24
        bottomPadding: 8
        echoMode: root.password && !root.passwordVisible ? TextInput.Password : TextInput.Normal
        font: BriskTheme.bodyMedium.font
        color: BriskTheme.primaryText
        selectionColor: BriskTheme.primary
        selectByMouse: true
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()

        background: Rectangle {
            radius: 12
            color: BriskTheme.secondaryBackground
            border.width: 2
            border.color: root.errorText !== "" ? BriskTheme.error
                        : field.activeFocus ? BriskTheme.primary : BriskTheme.secondaryBackground

            Text {
                readonly property bool raised: field.activeFocus || field.text !== ""
                x: 20
                y: raised ? 8 : (parent.height - height) / 2
                text: root.label
                font.family: BriskTheme.labelMedium.fontFamily
                font.weight: BriskTheme.labelMedium.fontWeight
                font.pixelSize: raised ? 12 : 14
                color: root.errorText !== "" && raised ? BriskTheme.error : BriskTheme.secondaryText
                Behavior on y { NumberAnimation { duration: 120 } }
            }
        }

        AbstractButton {
            id: eye
            objectName: "eyeToggle"
            visible: root.password
            focusPolicy: Qt.NoFocus
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            onClicked: root.togglePasswordVisible()
            contentItem: IconImage {
                source: root.passwordVisible ? "qrc:/qt/qml/Vantrel/assets/images/icons/visibility.svg"
                                             : "qrc:/qt/qml/Vantrel/assets/images/icons/visibility_off.svg"
                sourceSize: Qt.size(22, 22)
                color: BriskTheme.secondaryText
                fillMode: Image.Pad
            }
        }
    }

    Text {
        objectName: "errorText"
        visible: root.errorText !== ""
        width: root.width
        leftPadding: 12
        text: root.errorText
        color: BriskTheme.error
        font.family: BriskTheme.bodyMedium.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
