// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The password prompt of a protected book shared with the user: a bordered box with the heading,
// the password field and "Cancel" and "Ok". A new prompt starts with a new model.
Rectangle {
    id: root

    readonly property BookPasswordModel model: BookPasswordModel {
        onCloseRequested: root.closeRequested()
    }

    /// The dialog holding the prompt is to close.
    signal closeRequested()

    implicitWidth: 350
    implicitHeight: 170
    radius: 12
    color: BriskTheme.secondaryBackground
    border.width: 1
    border.color: BriskTheme.accent4

    Component.onCompleted: passwordField.field.forceActiveFocus()

    // A tap outside the prompt's controls removes the keyboard focus.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            root.forceActiveFocus();
            mouse.accepted = false;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        Text {
            objectName: "bookPasswordHeading"
            Layout.fillWidth: true
            text: Localization.current.getText(root.model.passwordOk ? "bookPassword.enterPassword"
                                                                     : "bookPassword.passwordIncorrect")
            font: BriskTheme.titleMedium.font
            color: root.model.passwordOk ? BriskTheme.primaryText : BriskTheme.error
            elide: Text.ElideRight
        }
        BriskTextField {
            id: passwordField
            objectName: "bookPasswordField"
            Layout.fillWidth: true
            label: Localization.current.getText("bookPassword.password")
            text: root.model.password
            password: true
            passwordVisible: root.model.passwordVisibility
            onEdited: text => root.model.password = text
            onAccepted: okButton.clicked()
            onTogglePasswordVisible: root.model.passwordVisibility = !root.model.passwordVisibility
        }
        RowLayout {
            Layout.fillWidth: true

            BriskButtonWidget {
                objectName: "bookPasswordCancel"
                fixedWidth: 100
                fixedHeight: 38
                text: Localization.current.getText("bookPassword.cancel")
                fillColor: BriskTheme.primaryBackground
                borderColor: BriskTheme.accent4
                borderWidth: 1
                textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: BriskTheme.primaryText, fontSize: 14 })
                callback: () => root.model.cancel()
            }
            Item { Layout.fillWidth: true }
            BriskButtonWidget {
                id: okButton
                objectName: "bookPasswordOk"
                fixedWidth: 100
                fixedHeight: 38
                text: Localization.current.getText("bookPassword.ok")
                textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: "white", fontSize: 14 })
                callback: () => root.model.ok()
            }
        }
    }
}
