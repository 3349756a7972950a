// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Vantrel

// "Add book", "Add group", "Add tag": a text button with a leading plus.
BriskButtonWidget {
    Layout.leftMargin: 8
    fixedHeight: 34
    fillColor: "transparent"
    textStyle: BriskTheme.labelLarge.override("Manrope", { color: BriskTheme.primary, fontWeight: 600 })
    iconSource: "qrc:/qt/qml/Vantrel/assets/images/icons/add.svg"
    iconSize: 18
    iconPadding: 2
    leftPadding: 8
    rightPadding: 12
}
