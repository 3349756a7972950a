// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantrel

// The contact area: the heading, the search row, the contacts in the chosen presentation with
// the sort-and-view panel over them, and the add button.
//
// Keyboard: the search field has the focus; Up and Down (in thumbnails also by rows) move the
// selection through the visible contacts, Enter connects to the selected one (the first when none
// is selected), Escape clears the search.
Item {
    id: area

    required property ContactListPageModel model
    /// The selected row of the visible contacts, -1 for none.
    property int selectedRow: -1
    readonly property alias searchField: searchField
    readonly property Item contactView: presentation.item
    readonly property string iconPath: "qrc:/qt/qml/Vantrel/assets/images/icons/"

    function focusSearch() {
        searchField.forceActiveFocus();
        Qt.callLater(() => searchField.cursorPosition = searchField.text.length);
    }

    function step() {
        const view = presentation.item;
        if (area.model.viewType === ContactListPageModel.Thumbnails && view)
            return Math.max(1, Math.floor(view.width / view.cellWidth));
        return 1;
    }

    function moveSelection(rows) {
        const count = area.model.contacts.count;
        if (count === 0)
            return;
        const from = area.selectedRow < 0 ? (rows > 0 ? -1 : count) : area.selectedRow;
        area.selectedRow = Math.max(0, Math.min(count - 1, from + rows));
        if (presentation.item)
            presentation.item.positionViewAtIndex(area.selectedRow, ListView.Contain);
    }

    function connectSelected() {
        const count = area.model.contacts.count;
        if (count === 0)
            return;
        area.model.connectContact(area.selectedRow >= 0 && area.selectedRow < count ? area.selectedRow : 0);
    }

    Connections {
        target: area.model.contacts
        function onModelReset() { area.selectedRow = -1; }
    }
    Connections {
        target: area.model
        function onSearchFocusRequested() { area.focusSearch(); }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        spacing: 10

        Text {
            objectName: "listTitle"
            Layout.fillWidth: true
            text: area.model.listTitle
            font: BriskTheme.headlineSmall.font
            color: BriskTheme.headlineSmall.color
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            TextField {
                id: searchField
                objectName: "searchField"

                Layout.fillWidth: true
                implicitHeight: 48
                leftPadding: 44
                rightPadding: 12
                topPadding: 12
                bottomPadding: 12
                text: area.model.searchText
                placeholderText: Localization.current.getText("contactList.searchContacts")
                placeholderTextColor: BriskTheme.secondaryText
                font: BriskTheme.bodyLarge.font
                color: BriskTheme.primaryText
                selectionColor: BriskTheme.primary
                selectByMouse: true
                onTextEdited: area.model.searchText = text

                Keys.onUpPressed: area.moveSelection(-area.step())
                Keys.onDownPressed: area.moveSelection(area.step())
                Keys.onReturnPressed: area.connectSelected()
                Keys.onEnterPressed: area.connectSelected()
                Keys.onEscapePressed: event => {
                    event.accepted = searchField.text !== "";
                    if (event.accepted)
                        area.model.clearSearch();
                }

                background: Rectangle {
                    radius: 12
                    color: BriskTheme.secondaryBackground
                    border.width: searchField.activeFocus ? 2 : 1
                    border.color: searchField.activeFocus ? BriskTheme.primary : BriskTheme.accent4

                    IconImage {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        source: area.iconPath + "search.svg"
                        sourceSize: Qt.size(20, 20)
                        color: BriskTheme.secondaryText
                    }
                }
            }
            BriskIconButton {
                objectName: "clearSearchButton"
                iconSource: area.iconPath + "close.svg"
                iconColor: BriskTheme.secondaryText
                buttonSize: 44
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                focusPolicy: Qt.NoFocus
                callback: () => area.model.clearSearch()
                ToolTip.visible: hovered
                ToolTip.text: Localization.current.getText("contactList.clearSearch")
            }
            BriskIconButton {
                objectName: "sortButton"
                iconSource: area.iconPath + "sort.svg"
                iconColor: area.model.sortPanelVisible ? BriskTheme.primary : BriskTheme.secondaryText
                buttonSize: 44
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                focusPolicy: Qt.NoFocus
                callback: () => area.model.toggleSortPanel()
                ToolTip.visible: hovered
                ToolTip.text: Localization.current.getText("contactList.sort")
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: presentation
                objectName: "presentation"
                anchors.fill: parent
                sourceComponent: area.model.viewType === ContactListPageModel.Thumbnails ? gridComponent
                               : area.model.viewType === ContactListPageModel.List ? listComponent : cardComponent
            }

            ContactListProgress {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 24
                visible: area.model.loading
            }

            ContactSortPanel {
                objectName: "sortPanel"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 4
                width: Math.min(320, parent.width)
                visible: area.model.sortPanelVisible
                model: area.model
            }
        }
    }

    BriskIconButton {
        objectName: "addContactButton"
        visible: area.model.canAddContact
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        buttonSize: 56
        borderRadius: 28
        iconSize: 26
        fillColor: BriskTheme.primary
        iconColor: "white"
        iconSource: area.iconPath + "add.svg"
        focusPolicy: Qt.NoFocus
        callback: () => area.model.addContact()
        ToolTip.visible: hovered
        ToolTip.text: Localization.current.getText("contactList.addContact")
    }

    Component {
        id: cardComponent

        ListView {
            objectName: "cardView"
            clip: true
            bottomMargin: 88
            boundsBehavior: Flickable.StopAtBounds
            model: area.model.contacts
            ScrollBar.vertical: ScrollBar {}
            delegate: ContactCardDelegate {
                selected: index === area.selectedRow
                canEdit: area.model.canEditContact
                canRemove: area.model.canRemoveContact
                editAction: () => area.model.editContact(index)
                deleteAction: () => area.model.deleteContact(index, ContactListPageModel.Card)
                connectAction: () => area.model.connectContact(index)
            }
        }
    }

    Component {
        id: listComponent

        ListView {
            objectName: "listView"
            clip: true
            bottomMargin: 88
            boundsBehavior: Flickable.StopAtBounds
            model: area.model.contacts
            ScrollBar.vertical: ScrollBar {}
            delegate: ContactRowDelegate {
                selected: index === area.selectedRow
                canEdit: area.model.canEditContact
                canRemove: area.model.canRemoveContact
                editAction: () => area.model.editContact(index)
                deleteAction: () => area.model.deleteContact(index, ContactListPageModel.List)
                connectAction: () => area.model.connectContact(index)
            }
        }
    }

    Component {
        id: gridComponent

        GridView {
            objectName: "gridView"
            clip: true
            bottomMargin: 88
            cellWidth: 116
            cellHeight: 140
            boundsBehavior: Flickable.StopAtBounds
            model: area.model.contacts
            ScrollBar.vertical: ScrollBar {}
            delegate: ContactTileDelegate {
                selected: index === area.selectedRow
                connectAction: () => area.model.connectContact(index)
            }
        }
    }
}
