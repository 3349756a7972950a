// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Vantrel

// A contact's picture, cropped to fill its square; corners are rounded with the colour of what
// lies around it (this works with every scene-graph backend). Without a picture the square shows
// the alias's first letter instead.
Item {
    id: avatar

    property string source
    property string alias
    property real radius: 8
    property color surroundColor: BriskTheme.secondaryBackground

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        visible: picture.status !== Image.Ready
        color: Qt.rgba(BriskTheme.primary.r, BriskTheme.primary.g, BriskTheme.primary.b, 0.14)

        Text {
            anchors.centerIn: parent
            text: avatar.alias.length > 0 ? avatar.alias.charAt(0).toUpperCase() : ""
            font.family: BriskTheme.titleLarge.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Math.round(avatar.height * 0.42)
            color: BriskTheme.primary
        }
    }
    Image {
        id: picture
        objectName: "avatarImage"
        anchors.fill: parent
        source: avatar.source
        sourceSize: Qt.size(avatar.width * 2, avatar.height * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        visible: status === Image.Ready
    }
    Rectangle {
        visible: picture.visible && avatar.radius > 0
        anchors.fill: parent
        anchors.margins: -avatar.radius
        radius: avatar.radius * 2
        color: "transparent"
        border.width: avatar.radius
        border.color: avatar.surroundColor
    }
}
