// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantrel

// The main page: title bar, the navigation panel (a side column from 479 units up, else a
// drawer with its own header row), the contact area, and the book password prompt.
Page {
    id: page

    readonly property ContactListPageModel model: ContactListPageModel {}
    readonly property bool wide: page.width >= 479
    readonly property string iconPath: "qrc:/qt/qml/Vantrel/assets/images/icons/"

    background: Rectangle { color: BriskTheme.primaryBackground }

    Component.onCompleted: area.focusSearch()

    // The opening sequence runs once, after the first frame.
    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false;
            page.model.start();
        }
    }

    Connections {
        target: page.model
        function onPasswordPromptRequested() {
            drawer.close();
            passwordDialog.open();
        }
    }

    // Tapping a free area removes the keyboard focus.
    MouseArea {
        anchors.fill: parent
        z: -1
        onPressed: mouse => {
            page.forceActiveFocus();
            mouse.accepted = false;
        }
    }

    component TitleButton: BriskIconButton {
        buttonSize: 40
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        iconSize: 22
        iconColor: BriskTheme.primaryText
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
    }

    header: Rectangle {
        objectName: "titleBar"
        implicitHeight: 56
        color: BriskTheme.secondaryBackground

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Qt.rgba(BriskTheme.primaryText.r, BriskTheme.primaryText.g, BriskTheme.primaryText.b, 0.1)
        }

        TitleButton {
            objectName: "menuButton"
            visible: !page.wide
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconSource: page.iconPath + "menu.svg"
            callback: () => drawer.open()
            ToolTip.text: Localization.current.getText("contactList.menu")
        }
        Text {
            anchors.centerIn: parent
            text: Localization.current.getText("contactList.title")
            font: BriskTheme.titleLarge.font
            color: BriskTheme.titleLarge.color
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            TitleButton {
                objectName: "importButton"
                iconSource: page.iconPath + "upload.svg"
                callback: () => page.model.openImport()
                ToolTip.text: Localization.current.getText("contactList.importContacts")
            }
            TitleButton {
                objectName: "settingsButton"
                iconSource: page.iconPath + "settings.svg"
                callback: () => page.model.openSettings()
                ToolTip.text: Localization.current.getText("contactList.settings")
            }
            TitleButton {
                objectName: "accountButton"
                iconSource: page.iconPath + "account.svg"
                callback: () => page.model.openAccount()
                ToolTip.text: Localization.current.getText("contactList.account")
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            objectName: "sidePanel"
            active: page.wide
            visible: page.wide
            Layout.preferredWidth: 350
            Layout.fillHeight: true
            sourceComponent: Rectangle {
                color: BriskTheme.secondaryBackground

                ContactListPanel {
                    anchors.fill: parent
                    panel: page.model.sidePanel
                }
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Qt.rgba(BriskTheme.primaryText.r, BriskTheme.primaryText.g, BriskTheme.primaryText.b, 0.1)
                }
            }
        }

        ContactListArea {
            id: area
            objectName: "contactArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: page.model
        }
    }

    Drawer {
        id: drawer
        objectName: "drawer"

        // The drawer's panel is built (and its lists read) the first time it opens.
        property bool everOpened: false

        parent: Overlay.overlay
        width: Math.min(350, page.width - 40)
        height: parent ? parent.height : 0
        edge: Qt.LeftEdge
        interactive: !page.wide
        onAboutToShow: everOpened = true
        background: Rectangle { color: BriskTheme.secondaryBackground }

        Loader {
            anchors.fill: parent
            active: drawer.everOpened && !page.wide
            sourceComponent: ColumnLayout {
                spacing: 0

                RowLayout {
                    objectName: "drawerHeader"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Layout.topMargin: 12
                    Layout.bottomMargin: 4
                    spacing: 4

                    Image {
                        objectName: "drawerLogo"
                        Layout.preferredWidth: 200
                        Layout.preferredHeight: 34
                        source: BriskTheme.dark ? "qrc:/qt/qml/Vantrel/assets/images/vantrel-logo-dark.png"
                                                : "qrc:/qt/qml/Vantrel/assets/images/vantrel-logo-light.png"
                        sourceSize.height: 68
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                        mipmap: true
                    }
                    Item { Layout.fillWidth: true }
                    TitleButton {
                        objectName: "drawerSettingsButton"
                        iconSource: page.iconPath + "settings.svg"
                        callback: () => page.model.openSettings()
                        ToolTip.text: Localization.current.getText("contactList.settings")
                    }
                    TitleButton {
                        objectName: "drawerAccountButton"
                        iconSource: page.iconPath + "account.svg"
                        callback: () => page.model.openAccount()
                        ToolTip.text: Localization.current.getText("contactList.account")
                    }
                }
                ContactListPanel {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    panel: page.model.drawerPanel
                }
            }
        }
    }

    // The book password prompt: centred, transparent, without elevation or inset.
    Popup {
        id: passwordDialog
        objectName: "bookPasswordDialog"

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Item {}

        contentItem: Loader {
            active: passwordDialog.visible
            sourceComponent: BookPassword {
                onCloseRequested: passwordDialog.close()
            }
        }
    }
}
