// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// Draws the program's messages over the window: the snack bar at the bottom and the modal
// notice and question dialogs that page models await.
Item {
    id: host

    anchors.fill: parent

    Rectangle {
        id: snack
        objectName: "snackBar"

        readonly property bool shown: BriskMessenger.snackVisible

        anchors.left: parent.left
        anchors.right: parent.right
        y: shown ? parent.height - height : parent.height
        height: Math.max(48, snackRow.implicitHeight + 28)
        visible: y < parent.height
        color: BriskMessenger.snackKind === 1 ? BriskTheme.accent3
             : BriskMessenger.snackKind === 2 ? "#EE4444" : "#323232"

        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        RowLayout {
            id: snackRow
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 10

            BusyIndicator {
                visible: BriskMessenger.snackLoading
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                padding: 0
                Material.accent: BriskTheme.dark ? "white" : Material.color(Material.Red)
            }
            Text {
                objectName: "snackText"
                Layout.fillWidth: true
                text: BriskMessenger.snackText
                color: "white"
                font: BriskTheme.bodyMedium.font
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    Component {
        id: dialogComponent

        Dialog {
            id: dialog

            property var request
            property bool answered: false

            objectName: "messageDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            modal: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            title: request ? request.title : ""
            Material.background: BriskTheme.secondaryBackground

            Label {
                width: parent.width
                text: dialog.request ? dialog.request.text : ""
                wrapMode: Text.Wrap
                font: BriskTheme.bodyMedium.font
                color: BriskTheme.primaryText
            }

            footer: DialogButtonBox {
                alignment: Qt.AlignRight
                background: null
                Repeater {
                    model: dialog.request ? dialog.request.buttons : []
                    delegate: Button {
                        required property int index
                        required property string modelData
                        objectName: "dialogButton" + index
                        text: modelData
                        flat: true
                        DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                        onClicked: {
                            dialog.answered = true;
                            dialog.request.press(index);
                            dialog.close();
                        }
                    }
                }
            }

            onClosed: {
                // A pressed button has answered already (and the messenger may have released the
                // request by now); a dialog closed otherwise answers "dismissed".
                if (!dialog.answered)
                    dialog.request.dismiss();
                destroy();
            }
        }
    }

    Connections {
        target: BriskMessenger
        function onDialogRequested(request) {
            const dialog = dialogComponent.createObject(host, { request: request });
            dialog.open();
        }
    }
}
