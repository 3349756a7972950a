// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// Keeps its content (state, text fields, scroll position) alive while it is off screen, for
// example in a tab that is not shown: the content is built once and only hidden.
Item {
    id: wrapper

    property Component builder
    readonly property alias content: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        anchors.fill: parent
        active: true
        sourceComponent: wrapper.builder
    }
}
