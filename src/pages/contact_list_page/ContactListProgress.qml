// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantrel

// Stands in for a list whose rows have not arrived: a 50×50 circular indicator in the brand colour.
BusyIndicator {
    implicitWidth: 50
    implicitHeight: 50
    padding: 0
    running: visible
    Material.accent: "#FB4137"
}
