// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

AuthPageLayout {
    id: page

    readonly property CreateAccountPageModel model: CreateAccountPageModel {}

    logoWidth: 426

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: Localization.current.getText("createAccount.signUp")
        font: BriskTheme.headlineSmall.font
        color: BriskTheme.headlineSmall.color
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: Localization.current.getText("createAccount.enterEmailAndPassword")
        font: BriskTheme.labelMedium.font
        color: BriskTheme.labelMedium.color
        wrapMode: Text.Wrap
    }

    BriskTextField {
        id: emailField
        objectName: "emailField"
        Layout.fillWidth: true
        label: Localization.current.getText("createAccount.email")
        text: page.model.email
        errorText: page.model.emailError
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        field.focus: true
        field.KeyNavigation.tab: passwordField.field
        onEdited: text => page.model.email = text
        onAccepted: createButton.clicked()
    }
    BriskTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: Localization.current.getText("createAccount.password")
        text: page.model.password
        errorText: page.model.passwordError
        password: true
        passwordVisible: page.model.passwordVisibility
        field.KeyNavigation.tab: confirmField.field
        onEdited: text => page.model.password = text
        onAccepted: createButton.clicked()
        onTogglePasswordVisible: page.model.passwordVisibility = !page.model.passwordVisibility
    }
    BriskTextField {
        id: confirmField
        objectName: "passwordConfirmField"
        Layout.fillWidth: true
        label: Localization.current.getText("createAccount.confirmPassword")
        text: page.model.passwordConfirm
        errorText: page.model.passwordConfirmError
        password: true
        passwordVisible: page.model.passwordConfirmVisibility
        field.KeyNavigation.tab: createButton
        onEdited: text => page.model.passwordConfirm = text
        onAccepted: createButton.clicked()
        onTogglePasswordVisible: page.model.passwordConfirmVisibility = !page.model.passwordConfirmVisibility
    }

    BriskButtonWidget {
        id: createButton
        objectName: "createAccountButton"
        Layout.fillWidth: true
        fixedHeight: 50
        text: Localization.current.getText("createAccount.createAccount")
        textStyle: BriskTheme.titleSmall.override("Plus Jakarta Sans", { color: "white", fontSize: 16, fontWeight: 600 })
        borderRadius: 12
        callback: () => page.model.createAccount()
    }

    AuthLink {
        Layout.alignment: Qt.AlignHCenter
        lead: Localization.current.getText("createAccount.haveAccount")
        link: Localization.current.getText("createAccount.signInHere")
        onActivated: page.model.openLogin()
    }
}
