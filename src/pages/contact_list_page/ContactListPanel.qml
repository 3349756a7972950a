// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantrel

// The navigation panel's content (side column or drawer): the fixed entries, own books with their
// groups, books shared with the user and with the user's domain, tags, history, links and footer.
// The whole panel scrolls as one.
Flickable {
    id: root
    objectName: "navigationPanel"

    required property NavigationPanelModel panel

    readonly property string iconPath: "qrc:/qt/qml/Vantrel/assets/images/icons/"

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollIndicator.vertical: ScrollIndicator {}

    Component.onCompleted: panel.render()

    component SectionProgress: Item {
        Layout.fillWidth: true
        implicitHeight: 58
        ContactListProgress { anchors.centerIn: parent }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        implicitHeight: 1
        color: Qt.rgba(BriskTheme.primaryText.r, BriskTheme.primaryText.g, BriskTheme.primaryText.b, 0.1)
    }

    component PanelLink: Text {
        property string target

        Layout.leftMargin: 12
        Layout.fillWidth: true
        font.family: BriskTheme.bodyMedium.fontFamily
        font.pixelSize: 14
        font.underline: true
        color: BriskTheme.primary
        elide: Text.ElideRight

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: BriskUtil.launchURL(parent.target)
        }
    }

    ColumnLayout {
        id: column

        x: 8
        y: 8
        width: root.width - 16
        spacing: 2

        ContactListPanelEntry {
            objectName: "allContactsEntry"
            iconSource: root.iconPath + "contacts.svg"
            text: Localization.current.getText("contactList.allContacts")
            onActivated: root.panel.selectAllContacts()
        }
        ContactListPanelEntry {
            objectName: "favouritesEntry"
            iconSource: root.iconPath + "favorite.svg"
            text: Localization.current.getText(root.panel.drawer ? "contactList.favouritesDrawer" : "contactList.favourites")
            onActivated: root.panel.selectFavourites()
        }

        Divider {}

        // Own books, each with its groups and an "Add group" button.
        SectionProgress { visible: !root.panel.ownBooks }
        Repeater {
            model: root.panel.ownBooks || []

            delegate: ColumnLayout {
                id: book

                required property var modelData
                readonly property var groups: root.panel.ownGroups[String(modelData.id)]

                Layout.fillWidth: true
                spacing: 0

                ContactListPanelEntry {
                    objectName: "ownBook"
                    iconSource: root.iconPath + "bookmark.svg"
                    text: book.modelData.label
                    strong: true
                    editAction: () => root.panel.editBook(book.modelData.id)
                    deleteAction: () => root.panel.deleteBook(book.modelData.id)
                    onActivated: root.panel.selectOwnBook(book.modelData.id)
                }
                SectionProgress { visible: book.groups === undefined }
                Repeater {
                    model: book.groups || []

                    delegate: ContactListPanelEntry {
                        required property var modelData
                        objectName: "ownGroup"
                        indent: 32
                        showArrow: false
                        textStyle: BriskTheme.bodyMedium
                        text: modelData.label
                        editAction: () => root.panel.editGroup(modelData.id)
                        deleteAction: () => root.panel.deleteGroup(modelData.id)
                        onActivated: root.panel.selectOwnGroup(book.modelData.id, modelData.id)
                    }
                }
                ContactListPanelButton {
                    objectName: "addGroupButton"
                    Layout.leftMargin: 32
                    text: Localization.current.getText("contactList.addGroup")
                    callback: () => root.panel.addGroup(book.modelData.id)
                }
            }
        }
        ContactListPanelButton {
            objectName: "addBookButton"
            text: Localization.current.getText("contactList.addBook")
            callback: () => root.panel.addBook()
        }

        // Books shared with the user, one by one and through the e-mail domain.
        SectionProgress { visible: !root.panel.sharedBooks }
        Repeater {
            model: root.panel.sharedBooks || []

            delegate: ColumnLayout {
                id: shared

                required property var modelData
                readonly property var groups: root.panel.sharedGroups[String(modelData.id)]

                Layout.fillWidth: true
                spacing: 0

                ContactListPanelEntry {
                    objectName: "sharedBook"
                    iconSource: root.iconPath + "share.svg"
                    text: shared.modelData.label
                    strong: true
                    onActivated: root.panel.selectSharedBook(shared.modelData.id)
                }
                SectionProgress { visible: shared.groups === undefined }
                Repeater {
                    model: shared.groups || []

                    delegate: ContactListPanelEntry {
                        required property var modelData
                        objectName: "sharedGroup"
                        indent: 32
                        showArrow: false
                        textStyle: BriskTheme.bodyMedium
                        text: modelData.label
                        onActivated: root.panel.selectSharedGroup(shared.modelData.id, modelData.id)
                    }
                }
            }
        }
        SectionProgress { visible: !root.panel.domainBooks }
        Repeater {
            model: root.panel.domainBooks || []

            delegate: ColumnLayout {
                id: domain

                required property var modelData
                readonly property var groups: root.panel.domainGroups[String(modelData.id)]

                Layout.fillWidth: true
                spacing: 0

                ContactListPanelEntry {
                    objectName: "domainBook"
                    iconSource: root.iconPath + "share.svg"
                    text: domain.modelData.label
                    strong: true
                    onActivated: root.panel.selectDomainBook(domain.modelData.id)
                }
                SectionProgress { visible: domain.groups === undefined }
                Repeater {
                    model: domain.groups || []

                    delegate: ContactListPanelEntry {
                        required property var modelData
                        objectName: "domainGroup"
                        indent: 32
                        showArrow: false
                        textStyle: BriskTheme.bodyMedium
                        text: modelData.label
                        onActivated: root.panel.selectDomainGroup(domain.modelData.id, modelData.id)
                    }
                }
            }
        }

        Divider {}

        // The tags: a heading (not an entry), the list and "Add tag".
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            spacing: 10

            IconImage {
                source: root.iconPath + "tag.svg"
                sourceSize: Qt.size(22, 22)
                color: BriskTheme.secondaryText
            }
            Text {
                Layout.fillWidth: true
                text: Localization.current.getText("contactList.tags")
                font: BriskTheme.titleSmall.font
                color: BriskTheme.primaryText
            }
        }
        SectionProgress { visible: !root.panel.tags }
        Repeater {
            model: root.panel.tags || []

            delegate: ContactListPanelEntry {
                required property var modelData
                objectName: "tag"
                indent: 32
                showArrow: false
                textStyle: BriskTheme.bodyMedium
                text: modelData.label
                editAction: () => root.panel.editTag(modelData.id)
                deleteAction: () => root.panel.deleteTag(modelData.id)
                onActivated: root.panel.selectTag(modelData.id)
            }
        }
        ContactListPanelButton {
            objectName: "addTagButton"
            text: Localization.current.getText("contactList.addTag")
            callback: () => root.panel.addTag()
        }

        Divider {}

        ContactListPanelEntry {
            objectName: "historyEntry"
            iconSource: root.iconPath + "history.svg"
            text: Localization.current.getText("contactList.connectionHistory")
            onActivated: root.panel.openSessions()
        }

        Divider {}

        // The product's links and the footer.
        PanelLink {
            objectName: "homePageLink"
            visible: text !== ""
            text: AppConfig.homePageUrl
            target: AppConfig.homePageUrl
        }
        PanelLink {
            objectName: "supportLink"
            visible: text !== ""
            text: AppConfig.supportEmail
            target: "mailto:" + AppConfig.supportEmail
        }
        Text {
            objectName: "footer"
            Layout.leftMargin: 12
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: Localization.current.getText("contactList.footer").replace("[version]", AppConfig.versionText)
            font.family: BriskTheme.labelMedium.fontFamily
            font.pixelSize: 12
            color: BriskTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
