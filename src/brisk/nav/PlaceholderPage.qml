// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls

// Shown for a route whose page is not part of this build yet.
Page {
    property string routeName
    Label {
        anchors.centerIn: parent
        text: routeName
    }
}
