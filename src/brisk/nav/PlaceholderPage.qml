// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantrel

// Shown for a route whose page is not part of this build yet: it says so, and offers the way back.
Page {
    id: page

    property string routeName

    background: Rectangle { color: BriskTheme.primaryBackground }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            source: "qrc:/qt/qml/Vantrel/assets/images/vantrel-mark.png"
            fillMode: Image.PreserveAspectFit
            mipmap: true
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Localization.current.getVariableText("Ta strona nie jest jeszcze dostępna", "This page is not available yet")
            font: BriskTheme.headlineSmall.font
            color: BriskTheme.headlineSmall.color
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "routeName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.routeName
            font: BriskTheme.labelMedium.font
            color: BriskTheme.labelMedium.color
        }
        BriskButtonWidget {
            Layout.alignment: Qt.AlignHCenter
            visible: BriskRouter.depth > 1
            text: Localization.current.getVariableText("Wróć", "Back")
            callback: () => BriskRouter.safePop()
        }
    }
}
