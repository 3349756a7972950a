// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

AuthPageLayout {
    id: page

    readonly property LoginPageModel model: LoginPageModel {}

    onFirstFrameDrawn: page.model.start()

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: Localization.current.getText("login.signIn")
        font: BriskTheme.headlineSmall.font
        color: BriskTheme.headlineSmall.color
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: Localization.current.getText("login.enterEmailAndPassword")
        font: BriskTheme.labelMedium.font
        color: BriskTheme.labelMedium.color
        wrapMode: Text.Wrap
    }

    BriskTextField {
        id: emailField
        objectName: "emailField"
        Layout.fillWidth: true
        label: Localization.current.getText("login.email")
        text: page.model.email
        errorText: page.model.emailError
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        field.focus: true
        field.KeyNavigation.tab: passwordField.field
        onEdited: text => page.model.email = text
        onAccepted: signInButton.clicked()
    }
    BriskTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: Localization.current.getText("login.password")
        text: page.model.password
        errorText: page.model.passwordError
        password: true
        passwordVisible: page.model.passwordVisibility
        field.KeyNavigation.tab: signInButton
        onEdited: text => page.model.password = text
        onAccepted: signInButton.clicked()
        onTogglePasswordVisible: page.model.passwordVisibility = !page.model.passwordVisibility
    }

    BriskButtonWidget {
        id: signInButton
        objectName: "signInButton"
        Layout.fillWidth: true
        fixedHeight: 50
        text: Localization.current.getText("login.signIn")
        textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: "white", fontSize: 16, fontWeight: 600 })
        borderRadius: 12
        callback: () => page.model.signIn()
    }

    AuthLink {
        Layout.alignment: Qt.AlignHCenter
        lead: Localization.current.getText("login.noAccount")
        link: Localization.current.getText("login.signUpHere")
        onActivated: page.model.openCreateAccount()
    }
    AuthLink {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: -8
        lead: Localization.current.getText("login.forgotPassword")
        link: Localization.current.getText("login.resetPassword")
        onActivated: page.model.openPasswordReset()
    }

    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        text: "Vantrel" + Localization.current.getText("login.version")
        font.family: BriskTheme.labelMedium.fontFamily
        font.pixelSize: 12
        color: BriskTheme.secondaryText
    }
}
