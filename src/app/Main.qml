// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantrel

ApplicationWindow {
    id: window

    width: 1100
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Vantrel"

    Material.theme: BriskTheme.dark ? Material.Dark : Material.Light
    Material.primary: BriskTheme.primary
    Material.accent: BriskTheme.primary
    Material.background: BriskTheme.primaryBackground
    Material.foreground: BriskTheme.primaryText
    color: BriskTheme.primaryBackground
    font.family: BriskTheme.bodyMedium.fontFamily
    locale: Qt.locale(Localization.languageCode)

    // What the window shows: the splash image for now, the pages once the router drives it.
    Loader {
        id: content

        anchors.fill: parent
        sourceComponent: splash
    }

    Component {
        id: splash

        Image {
            source: "qrc:/qt/qml/Vantrel/assets/images/splash.png"
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
        }
    }
}
