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

    // What the window shows: the router's pages, under the splash image until it ends.
    Loader {
        id: content

        anchors.fill: parent
        sourceComponent: pages
    }

    Component {
        id: pages

        RouterView {}
    }

    BriskMessageHost {}
}
