// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

AuthPageLayout {
    id: page

    readonly property ResetPasswordPageModel model: ResetPasswordPageModel {}

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: Localization.current.getText("resetPassword.title")
        font: BriskTheme.headlineSmall.font
        color: BriskTheme.headlineSmall.color
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: Localization.current.getText("resetPassword.enterEmail")
        font: BriskTheme.labelMedium.font
        color: BriskTheme.labelMedium.color
        wrapMode: Text.Wrap
    }

    BriskTextField {
        id: emailField
        objectName: "emailField"
        Layout.fillWidth: true
        label: Localization.current.getText("resetPassword.email")
        text: page.model.email
        // Validated continuously; the binding follows a change of language too.
        errorText: Localization.current, page.model.emailError
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        field.focus: true
        field.KeyNavigation.tab: sendButton
        onEdited: text => page.model.email = text
        onAccepted: sendButton.clicked()
    }

    BriskButtonWidget {
        id: sendButton
        objectName: "sendLinkButton"
        Layout.fillWidth: true
        fixedHeight: 50
        text: Localization.current.getText("resetPassword.sendLink")
        textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: "white", fontSize: 16, fontWeight: 600 })
        borderRadius: 12
        callback: () => page.model.sendLink()
    }

    AuthLink {
        Layout.alignment: Qt.AlignHCenter
        lead: Localization.current.getText("resetPassword.noAccount")
        link: Localization.current.getText("resetPassword.signUpHere")
        onActivated: page.model.openCreateAccount()
    }
    AuthLink {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: -8
        lead: Localization.current.getText("resetPassword.haveAccount")
        link: Localization.current.getText("resetPassword.signInHere")
        onActivated: page.model.openLogin()
    }
}
