// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Vantrel

// A contact in the thumbnail presentation: a 100×100 picture and the alias under it, one line,
// shrinking to fit. A tap connects.
Item {
    id: tile

    required property int index
    required property string thumbnailAlias
    required property string avatarUrl
    required property string alias
    property bool selected: false
    property var connectAction

    width: GridView.view ? GridView.view.cellWidth : 116
    height: GridView.view ? GridView.view.cellHeight : 136

    BriskActionRunner { id: runner }
    TapHandler { onTapped: runner.run(tile.connectAction) }

    Rectangle {
        anchors.fill: column
        anchors.margins: -4
        radius: 10
        color: "transparent"
        border.width: tile.selected ? 2 : 0
        border.color: BriskTheme.primary
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        width: 100
        spacing: 6

        ContactAvatar {
            width: 100
            height: 100
            source: tile.avatarUrl
            alias: tile.alias
            surroundColor: BriskTheme.primaryBackground
        }
        Text {
            objectName: "tileAlias"
            width: 100
            height: 18
            horizontalAlignment: Text.AlignHCenter
            text: tile.thumbnailAlias
            font: BriskTheme.bodyMedium.font
            color: BriskTheme.primaryText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
        }
    }
}
