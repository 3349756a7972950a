// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

AuthPageLayout {
    id: page

    readonly property ResetPasswordFormPageModel model: ResetPasswordFormPageModel {}

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: Localization.current.getText("resetPasswordForm.title")
        font: BriskTheme.headlineSmall.font
        color: BriskTheme.headlineSmall.color
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: Localization.current.getText("resetPasswordForm.enterNewPasswordTwice")
        font: BriskTheme.labelMedium.font
        color: BriskTheme.labelMedium.color
        wrapMode: Text.Wrap
    }

    BriskTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: Localization.current.getText("resetPasswordForm.password")
        text: page.model.password
        errorText: Localization.current, page.model.passwordError
        password: true
        passwordVisible: page.model.passwordVisibility
        field.focus: true
        field.KeyNavigation.tab: confirmField.field
        onEdited: text => page.model.password = text
        onAccepted: sendButton.clicked()
        onTogglePasswordVisible: page.model.passwordVisibility = !page.model.passwordVisibility
    }
    BriskTextField {
        id: confirmField
        objectName: "passwordConfirmField"
        Layout.fillWidth: true
        label: Localization.current.getText("resetPasswordForm.repeatPassword")
        text: page.model.passwordConfirm
        errorText: Localization.current, page.model.passwordConfirmError
        password: true
        passwordVisible: page.model.passwordConfirmVisibility
        field.KeyNavigation.tab: sendButton
        onEdited: text => page.model.passwordConfirm = text
        onAccepted: sendButton.clicked()
        onTogglePasswordVisible: page.model.passwordConfirmVisibility = !page.model.passwordConfirmVisibility
    }

    BriskButtonWidget {
        id: sendButton
        objectName: "sendButton"
        Layout.fillWidth: true
        fixedHeight: 50
        text: Localization.current.getText("resetPasswordForm.send")
        textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: "white", fontSize: 16, fontWeight: 600 })
        borderRadius: 12
        callback: () => page.model.send()
    }
}
