// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// The common frame of the sign-in, registration and password pages: the logo and a form column
// of width 370, and on windows 767 units wide or more the decorative picture on the right half.
Page {
    id: page

    default property alias form: formColumn.data
    property real logoWidth: 506
    readonly property bool wide: BriskUtil.responsiveVisibility(page.width, false, false)

    /// After the page's first frame has been drawn (once).
    signal firstFrameDrawn()

    background: Rectangle { color: BriskTheme.primaryBackground }

    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false;
            page.firstFrameDrawn();
        }
    }

    // Tapping outside a field removes the keyboard focus.
    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            page.forceActiveFocus();
            mouse.accepted = false;
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            contentWidth: width
            contentHeight: Math.max(height, content.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: content
                width: flick.width
                y: Math.max(24, (flick.contentHeight - implicitHeight) / 2)
                spacing: 0

                Image {
                    objectName: "logo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(page.logoWidth, flick.width - 32)
                    Layout.preferredHeight: 200
                    source: BriskTheme.dark ? "qrc:/qt/qml/Vantrel/assets/images/vantrel-logo-dark.png"
                                            : "qrc:/qt/qml/Vantrel/assets/images/vantrel-logo-light.png"
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: page.logoWidth
                    smooth: true
                    mipmap: true
                }

                ColumnLayout {
                    id: formColumn
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(370, flick.width - 32)
                    Layout.maximumWidth: 370
                    spacing: 16
                }
            }
        }

        Item {
            objectName: "sidePicture"
            visible: page.wide
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1

            Rectangle {
                id: pictureFrame
                anchors.fill: parent
                anchors.margins: 16
                radius: 16
                color: BriskTheme.primary

                Image {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) * 0.35
                    height: width
                    visible: picture.status !== Image.Ready
                    source: "qrc:/qt/qml/Vantrel/assets/images/vantrel-mark.png"
                    fillMode: Image.PreserveAspectFit
                    mipmap: true
                }

                Image {
                    id: picture
                    anchors.fill: parent
                    source: AppConfig.sidePictureUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
            }

            // Rounds the picture's corners with the page colour (works with every scene-graph backend).
            Rectangle {
                anchors.fill: pictureFrame
                anchors.margins: -16
                radius: 32
                color: "transparent"
                border.width: 16
                border.color: BriskTheme.primaryBackground
            }
        }
    }
}
